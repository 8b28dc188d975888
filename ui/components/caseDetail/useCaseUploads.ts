// Uploads of the case page: each chosen or dropped file gets an entry that
// follows its own request; files over 25 MB are marked at once and never sent.
// A new batch replaces the finished entries of earlier ones and keeps those
// still uploading. When a batch has ended the chooser is reset and, if any
// file was attached, the page data is refreshed.

import { useCallback, useRef, useState } from "react";
import { initialUploadState, uploadCaseDocument, type UploadState } from "../../lib/caseDetail";
import type { UploadEntry } from "./DocumentsTab";

function entryId(): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export function useCaseUploads(options: {
  organizationId: string;
  caseId: string;
  onAttached: () => void;
  onBatchEnd: () => void;
}) {
  const [uploads, setUploads] = useState<UploadEntry[]>([]);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  const setState = (id: string, state: UploadState) =>
    setUploads((list) => list.map((u) => (u.id === id ? { ...u, state } : u)));

  const upload = useCallback(async (files: readonly File[]) => {
    if (files.length === 0) return;
    const { organizationId, caseId } = optionsRef.current;
    const batch = files.map((file) => ({
      file,
      entry: {
        id: entryId(),
        name: file.name,
        size: file.size,
        state: initialUploadState(file.size),
      },
    }));
    setUploads((list) => [
      ...batch.map((b) => b.entry),
      ...list.filter((u) => u.state === "uploading"),
    ]);
    const results = await Promise.all(
      batch
        .filter((b) => b.entry.state === "uploading")
        .map(async ({ file, entry }) => {
          const state = await uploadCaseDocument(organizationId, caseId, file);
          setState(entry.id, state);
          return state;
        }),
    );
    optionsRef.current.onBatchEnd();
    if (results.includes("done")) optionsRef.current.onAttached();
  }, []);

  const clear = useCallback(() => setUploads([]), []);

  return { uploads, upload, clear };
}
