import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactElement } from "react";
import { MemoryRouter } from "react-router";
import { describe, expect, it, vi } from "vitest";
import type { SimilarCasesAnswer } from "../lib/inboxRecords";
import { SimilarCasesPanel } from "./SimilarCasesPanel";

function deferred() {
  let resolve!: (answer: SimilarCasesAnswer) => void;
  const promise = new Promise<SimilarCasesAnswer>((r) => (resolve = r));
  return { promise, resolve };
}

// The panel loads through the component load hook, which lives under the router.
const renderPanel = (ui: ReactElement) => render(ui, { wrapper: MemoryRouter });

describe("SimilarCasesPanel", () => {
  it("shows each case with status, percentage, resolution date and contact, and opens it", async () => {
    const onOpen = vi.fn();
    renderPanel(
      <SimilarCasesPanel
        caseId="c1"
        onOpen={onOpen}
        load={async () => ({
          similarCases: [
            { caseId: "s1", title: "Passport rush", status: "closed", similarity: 0.876, resolvedAt: "2025-03-14T12:00:00Z", externalContactName: "IRCC" },
            { caseId: "s2", title: "Benefit", status: "review", similarity: 0.5, resolvedAt: null, externalContactName: null },
            { caseId: "s3", title: "Hydro", status: "closed", similarity: 0, resolvedAt: null, externalContactName: null },
          ],
        })}
      />,
    );
    const section = screen.getByRole("region", { name: "Similar cases" });
    const first = await within(section).findByRole("button", { name: /Passport rush/ });
    expect(first).toHaveTextContent("88% match");
    expect(first).toHaveTextContent(/Resolved .*2025/);
    expect(first).toHaveTextContent("IRCC");
    expect(within(section).getByRole("button", { name: /Benefit/ })).toHaveTextContent("50% match");
    expect(within(section).getByRole("button", { name: /Benefit/ })).toHaveTextContent("Review");
    expect(within(section).getByRole("button", { name: /Hydro/ })).toHaveTextContent("0% match");
    await userEvent.click(first);
    expect(onOpen).toHaveBeenCalledWith("s1");
  });

  it("shows the suggestion together with the empty note", async () => {
    renderPanel(<SimilarCasesPanel caseId="c1" variant="inbox" onOpen={vi.fn()} load={async () => ({ similarCases: [], suggestion: "Try the ombudsman." })} />);
    expect(await screen.findByText("Try the ombudsman.")).toBeInTheDocument();
    expect(screen.getByText("No similar cases yet")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Similar cases & assistant" })).toBeInTheDocument();
  });

  it("offers a retry after a failure, which loads again", async () => {
    const load = vi.fn<() => Promise<SimilarCasesAnswer>>().mockRejectedValueOnce(new Error("x")).mockResolvedValue({ similarCases: [] });
    renderPanel(<SimilarCasesPanel caseId="c1" onOpen={vi.fn()} load={load} />);
    await userEvent.click(await screen.findByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No similar cases yet")).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("shows only the newer case's answer when the case changes during a load", async () => {
    const first = deferred();
    const second = deferred();
    const { rerender } = renderPanel(<SimilarCasesPanel caseId="a" onOpen={vi.fn()} load={() => first.promise} />);
    rerender(<SimilarCasesPanel caseId="b" onOpen={vi.fn()} load={() => second.promise} />);
    await act(async () => {
      second.resolve({ similarCases: [{ caseId: "for-b", title: "Answer for B", status: "closed", similarity: 1, resolvedAt: null, externalContactName: null }] });
    });
    await act(async () => {
      first.resolve({ similarCases: [{ caseId: "for-a", title: "Answer for A", status: "closed", similarity: 1, resolvedAt: null, externalContactName: null }] });
    });
    expect(screen.getByText("Answer for B")).toBeInTheDocument();
    expect(screen.queryByText("Answer for A")).not.toBeInTheDocument();
  });
});
