import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CaseLabel, LabelRecord } from "../../lib/labels";
import { installFakeShell, type FakeReply, type FakeShell } from "../../test/fakeShell";
import { CaseLabelsRow } from "./CaseLabelsRow";
import { LabelChip } from "./LabelChip";

function record(id: string, name: string, color: string | null = "#E0609A"): LabelRecord {
  const slash = name.indexOf("/");
  return {
    id,
    name,
    group: slash > 0 ? name.slice(0, slash) : null,
    tag: slash > 0 ? name.slice(slash + 1) : name,
    color,
    description: null,
    caseCount: 0,
    constituentCount: 0,
  };
}

const CASE_ID = "case 1";
const CASE_LABELS_PATH = "/api/crm/cases/case%201/labels";

let shell: FakeShell;
let office: LabelRecord[];
let onCase: LabelRecord[];
let refreshes: number;
/** Overrides the answer to attach/remove requests (the server's own rule runs otherwise). */
let refuse: FakeReply | "offline" | null;

/** The case's labels as the server has them, with its one-per-group rule. */
function attach(label: LabelRecord) {
  const group = label.group?.toLowerCase();
  onCase = onCase.filter((l) => l.id === label.id || !group || l.group?.toLowerCase() !== group);
  if (!onCase.some((l) => l.id === label.id)) onCase.push(label);
}

beforeEach(() => {
  office = [
    record("l-ev", "Housing/Eviction"),
    record("l-rep", "Housing/Repairs", "#F07A5A"),
    record("l-fu", "Follow-up", "#7B3FC4"),
    record("l-sen", "Seniors", null),
  ];
  onCase = [office[0]];
  refreshes = 0;
  refuse = null;
  shell = installFakeShell({
    "GET /api/crm/labels": () => ({ json: { labels: office } }),
    [`POST ${CASE_LABELS_PATH}`]: (req) => {
      if (refuse) return refuse;
      const body = req.json() ?? {};
      let label = office.find((l) => l.id === body.labelId);
      if (!label && typeof body.name === "string") {
        label = record(`l-${office.length}`, body.name, "#7B3FC4");
        office = [...office, label];
      }
      if (!label) return { status: 400 };
      attach(label);
      return { status: 201, json: label };
    },
  });
  for (const label of office) {
    shell.on(`DELETE ${CASE_LABELS_PATH}/${label.id}`, () => {
      if (refuse) return refuse;
      onCase = onCase.filter((l) => l.id !== label.id);
      return { status: 204 };
    });
  }
});

afterEach(() => shell.uninstall());

/** The row on a page that loads the case's labels again after each change. */
function Page() {
  const [labels, setLabels] = useState<CaseLabel[]>(() => [...onCase]);
  return (
    <CaseLabelsRow
      organizationId="org-1"
      caseId={CASE_ID}
      labels={labels}
      onChanged={() => {
        refreshes += 1;
        setLabels([...onCase]);
      }}
    />
  );
}

const labelRequests = () =>
  shell.requests
    .filter((r) => r.pathname.startsWith("/api/crm/cases/"))
    .map((r) => `${r.method} ${r.path}`);

/** The names of the chips of the row itself (not those inside the picker). */
const rowChips = () =>
  [...document.querySelectorAll(".case-labels-row > .label-chip")].map((chip) =>
    chip.getAttribute("title"),
  );

async function openPicker() {
  const user = userEvent.setup();
  render(<Page />);
  await user.click(screen.getByRole("button", { name: "Tag" }));
  await screen.findByRole("radiogroup", { name: "Housing" });
  return user;
}

describe("LabelChip", () => {
  it.each([
    [
      "a record without a group member splits the name",
      { name: "Housing/Eviction", color: "#E0609A" },
      "Housing",
      "Eviction",
    ],
    [
      "a record whose group is null shows no group part",
      { name: "Housing/Eviction", color: null, group: null, tag: "Housing/Eviction" },
      null,
      "Housing/Eviction",
    ],
    ["a loose label", { name: "Urgent", color: null }, null, "Urgent"],
  ])("%s", (_, label, group, tag) => {
    const { container } = render(<LabelChip label={label} />);
    const chip = container.querySelector(".label-chip") as HTMLElement;
    expect(chip).toHaveAttribute("title", label.name);
    expect(chip.querySelector(".label-chip-group")?.textContent ?? null).toBe(group);
    expect(chip.querySelector(".label-chip-tag")).toHaveTextContent(tag);
  });

  it("draws the mixed colours and offers a named remove button", async () => {
    let removed = 0;
    const { container } = render(
      <LabelChip label={{ name: "Follow-up", color: "#7B3FC4" }} onRemove={() => (removed += 1)} />,
    );
    const chip = container.querySelector(".label-chip") as HTMLElement;
    expect(chip.style.backgroundColor).toBe("rgb(234, 223, 240)");
    expect(chip.style.color).toBe("rgb(96, 52, 148)");
    expect(chip.style.borderColor).toBe("rgba(123, 63, 196, 0.45)");
    await userEvent.click(screen.getByRole("button", { name: "Remove label Follow-up" }));
    expect(removed).toBe(1);
  });
});

describe("the labels row", () => {
  it("reads Add a tag on a case without labels and Tag on one with labels", () => {
    onCase = [];
    const { unmount } = render(<Page />);
    expect(screen.getByRole("button", { name: "Add a tag" })).toBeInTheDocument();
    unmount();
    onCase = [office[2]];
    render(<Page />);
    expect(screen.getByRole("button", { name: "Tag" })).toBeInTheDocument();
  });

  it("removes a label with its chip's button and refreshes the case", async () => {
    render(<Page />);
    await userEvent.click(screen.getByRole("button", { name: "Remove label Housing/Eviction" }));
    await waitFor(() => expect(rowChips()).toEqual([]));
    expect(labelRequests()).toEqual([`DELETE ${CASE_LABELS_PATH}/l-ev?organizationId=org-1`]);
    expect(refreshes).toBe(1);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it.each([
    [
      "a refused removal",
      { status: 500 } as FakeReply,
      "Couldn't remove “Housing/Eviction” from this case. Try again.",
    ],
    [
      "a removal that gets no answer",
      "offline" as const,
      "Couldn't remove “Housing/Eviction” from this case. Try again.",
    ],
  ])("%s says so in one line and still refreshes", async (_, answer, text) => {
    refuse = answer;
    render(<Page />);
    await userEvent.click(screen.getByRole("button", { name: "Remove label Housing/Eviction" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(refreshes).toBe(1);
    expect(rowChips()).toEqual(["Housing/Eviction"]);
  });
});

describe("the tag picker", () => {
  it("shows placeholders while loading, then groups as pick-one radios and loose labels as check boxes", async () => {
    let answer: ((reply: FakeReply) => void) | null = null;
    shell.on("GET /api/crm/labels", () => new Promise((resolve) => (answer = resolve)));
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Tag" }));
    expect(screen.getByRole("status")).toHaveTextContent("Loading labels");
    expect(screen.getByRole("textbox", { name: "Find or create a label" })).toHaveFocus();
    await waitFor(() => expect(answer).not.toBeNull());
    await act(async () => answer?.({ json: { labels: office } }));

    const housing = screen.getByRole("radiogroup", { name: "Housing" });
    expect(within(housing).getByText("pick one")).toBeInTheDocument();
    expect(within(housing).getByRole("radio", { name: "Housing/Eviction" })).toBeChecked();
    expect(within(housing).getByRole("radio", { name: "Housing/Repairs" })).not.toBeChecked();
    const loose = screen.getByRole("group", { name: "Odds & ends" });
    expect(within(loose).getByText("mix & match")).toBeInTheDocument();
    expect(
      within(loose)
        .getAllByRole("checkbox")
        .map((c) => c.getAttribute("aria-label")),
    ).toEqual(["Follow-up", "Seniors"]);
    // Items show the tag without its group.
    const eviction = within(housing).getByRole("radio", { name: "Housing/Eviction" });
    expect(eviction).toHaveTextContent(/^Eviction$/);
  });

  it("choosing another label of a group attaches it and the refreshed case shows the one left", async () => {
    const user = await openPicker();
    await user.click(screen.getByRole("radio", { name: "Housing/Repairs" }));
    await waitFor(() =>
      expect(screen.getByRole("radio", { name: "Housing/Repairs" })).toBeChecked(),
    );
    expect(screen.getByRole("radio", { name: "Housing/Eviction" })).not.toBeChecked();
    expect(labelRequests()).toEqual([`POST ${CASE_LABELS_PATH}?organizationId=org-1`]);
    expect(shell.requests.at(-1)?.json()).toEqual({ labelId: "l-rep" });
    expect(rowChips()).toEqual(["Housing/Repairs"]);
  });

  it("choosing a label the case carries removes it; loose labels mix", async () => {
    const user = await openPicker();
    await user.click(screen.getByRole("checkbox", { name: "Follow-up" }));
    await waitFor(() => expect(screen.getByRole("checkbox", { name: "Follow-up" })).toBeChecked());
    await user.click(screen.getByRole("checkbox", { name: "Seniors" }));
    await waitFor(() => expect(screen.getByRole("checkbox", { name: "Seniors" })).toBeChecked());
    expect(screen.getByRole("checkbox", { name: "Follow-up" })).toBeChecked();
    await user.click(screen.getByRole("radio", { name: "Housing/Eviction" }));
    await waitFor(() =>
      expect(screen.getByRole("radio", { name: "Housing/Eviction" })).not.toBeChecked(),
    );
    expect(labelRequests().at(-1)).toBe(`DELETE ${CASE_LABELS_PATH}/l-ev?organizationId=org-1`);
    expect(refreshes).toBe(3);
  });

  it("says so when the server refuses an attach", async () => {
    const user = await openPicker();
    refuse = { status: 422 };
    await user.click(screen.getByRole("checkbox", { name: "Seniors" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't tag this case with “Seniors”. Try again.",
    );
    expect(refreshes).toBe(1);
    expect(screen.getByRole("checkbox", { name: "Seniors" })).not.toBeChecked();
  });

  it("finds labels by the text as typed or as a label name", async () => {
    const user = await openPicker();
    await user.type(
      screen.getByRole("textbox", { name: "Find or create a label" }),
      "housing / rep",
    );
    expect(screen.getAllByRole("radio").map((r) => r.getAttribute("aria-label"))).toEqual([
      "Housing/Repairs",
    ]);
    expect(screen.queryByRole("group", { name: "Odds & ends" })).toBeNull();
  });

  it.each([
    ["Housing / Repairs2 ", "Housing/Repairs2"],
    ["  Urgent", "Urgent"],
    [" housing / eviction ", null],
    ["FOLLOW-UP", null],
    ["a/b/c", null],
    ["a/", null],
    ["/b", null],
    ["x".repeat(81), null],
    ["   ", null],
  ])("the filter %j offers to make %j", async (typed, offered) => {
    const user = await openPicker();
    await user.type(screen.getByRole("textbox", { name: "Find or create a label" }), typed);
    const make = screen.queryByRole("button", { name: /^Make a new tag/ });
    if (offered === null) expect(make).toBeNull();
    else expect(make).toHaveAccessibleName(`Make a new tag ${offered}`);
  });

  it("makes and attaches a new tag, says which tag of its group it replaces, then starts over", async () => {
    const user = await openPicker();
    const filter = screen.getByRole("textbox", { name: "Find or create a label" });
    await user.type(filter, "Housing / Mould");
    const make = screen.getByRole("button", { name: "Make a new tag Housing/Mould" });
    expect(make).toHaveTextContent("Takes the place of “Eviction”: one tag per group.");
    await user.click(make);
    await waitFor(() => expect(filter).toHaveValue(""));
    expect(shell.requests.find((r) => r.method === "POST")?.json()).toEqual({
      name: "Housing/Mould",
    });
    expect(await screen.findByRole("radio", { name: "Housing/Mould" })).toBeChecked();
    expect(screen.getByRole("radio", { name: "Housing/Eviction" })).not.toBeChecked();
    expect(shell.requests.filter((r) => r.key === "GET /api/crm/labels")).toHaveLength(2);
    expect(refreshes).toBe(1);
  });

  it("keeps the typed name and says so when making a tag is refused", async () => {
    const user = await openPicker();
    refuse = { status: 400 };
    const filter = screen.getByRole("textbox", { name: "Find or create a label" });
    await user.type(filter, "Urgent{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't make the tag “Urgent”. Try again.",
    );
    expect(filter).toHaveValue("Urgent");
    expect(shell.requests.filter((r) => r.key === "GET /api/crm/labels")).toHaveLength(1);
  });

  it("shows No tags yet for an office without labels, and a failed load with a retry", async () => {
    shell.on("GET /api/crm/labels", () => ({ status: 500 }));
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Tag" }));
    expect(await screen.findByText("Couldn't load labels")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^Make a new tag/ })).toBeNull();
    shell.on("GET /api/crm/labels", () => ({ json: { labels: [] } }));
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No tags yet")).toBeInTheDocument();
    expect(screen.getByText("Type a name above to make one.")).toBeInTheDocument();
  });

  it("closes on a press outside the row or Escape, and opens again with an empty filter", async () => {
    const user = await openPicker();
    await user.type(screen.getByRole("textbox", { name: "Find or create a label" }), "Hous");
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("dialog", { name: "Tag this case" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Tag" }));
    expect(screen.getByRole("textbox", { name: "Find or create a label" })).toHaveValue("");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Tag this case" })).toBeNull();
  });
});
