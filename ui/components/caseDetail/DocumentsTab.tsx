// The Documents tab: the drop area that opens the file chooser, this page's
// uploads with their states, and the case's files with their downloads.

import { AlertCircle, CheckCircle2, Download, FileText, Loader2, UploadCloud } from "lucide-react";
import {
  documentDetails,
  uploadStateTexts,
  type CaseDocument,
  type UploadState,
} from "../../lib/caseDetail";
import { formatDate } from "../../lib/vocabulary";

export interface UploadEntry {
  id: string;
  name: string;
  size: number;
  state: UploadState;
}

export interface DocumentsTabProps {
  documents: readonly CaseDocument[];
  uploads: readonly UploadEntry[];
  downloadingId: string | null;
  /** The name of a file whose download failed, or null. */
  downloadFailed: string | null;
  onBrowse: () => void;
  onDownload: (doc: CaseDocument) => void;
}

function UploadIcon({ state }: { state: UploadState }) {
  if (state === "uploading") return <Loader2 size={14} className="spin" aria-hidden="true" />;
  if (state === "done")
    return <CheckCircle2 size={14} className="upload-done" aria-hidden="true" />;
  return <AlertCircle size={14} className="upload-problem" aria-hidden="true" />;
}

export function DocumentsTab({
  documents,
  uploads,
  downloadingId,
  downloadFailed,
  onBrowse,
  onDownload,
}: DocumentsTabProps) {
  return (
    <div className="documents-tab">
      <button type="button" className="drop-area" onClick={onBrowse}>
        <UploadCloud size={20} aria-hidden="true" />
        <span className="drop-area-title">Drop files here, or browse</span>
        <span className="muted">
          Letters, forms, IDs, and photos. Up to 25 MB each. You can also drop files anywhere on
          this case.
        </span>
      </button>

      {uploads.length > 0 && (
        <section aria-labelledby="uploads-heading">
          <h3 id="uploads-heading" className="case-subheading">
            Uploads
          </h3>
          <ul className="file-list">
            {uploads.map((upload) => (
              <li key={upload.id} className="file-row" data-state={upload.state}>
                <UploadIcon state={upload.state} />
                <span className="file-name">{upload.name}</span>
                <span
                  className={
                    upload.state === "done" || upload.state === "uploading"
                      ? "muted"
                      : "field-error"
                  }
                >
                  {uploadStateTexts[upload.state]}
                </span>
              </li>
            ))}
          </ul>
        </section>
      )}

      <section aria-labelledby="documents-heading">
        <h3 id="documents-heading" className="case-subheading">
          Documents
        </h3>
        {downloadFailed !== null && (
          <p role="alert" className="field-error">
            Couldn't download {downloadFailed}.
          </p>
        )}
        {documents.length === 0 ? (
          <p className="muted">No files on this case yet.</p>
        ) : (
          <ul className="file-list">
            {documents.map((doc) => (
              <li key={doc.id} className="file-row">
                <FileText size={16} aria-hidden="true" />
                <span className="file-text">
                  <span className="file-name">{doc.filename}</span>
                  <span className="muted file-meta">{documentDetails(doc, formatDate)}</span>
                </span>
                <button
                  type="button"
                  className="btn-secondary btn-compact"
                  aria-label={`Download ${doc.filename}`}
                  disabled={downloadingId === doc.id}
                  onClick={() => onDownload(doc)}
                >
                  <Download size={14} aria-hidden="true" />
                  Download
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
