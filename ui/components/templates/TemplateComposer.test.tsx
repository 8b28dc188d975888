import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeOutcome, type FakeShell } from "../../test/fakeShell";
import { TemplateComposer } from "./TemplateComposer";

const templates = [
  {
    id: "t-1",
    name: "Agency follow-up",
    category: "Passport",
    subject: "Case {case_id}",
    body: "Dear {first_name}, we wrote to {agency}.",
    useCount: 4,
    authorName: "Dana Roy",
  },
  { id: "t-2", name: "Benefits", body: "Hello {first_name}." },
  { id: "t-3", name: "Closing", body: "Thanks from {staffer_name}." },
];

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
});

function Harness({ reply }: { reply: boolean }) {
  const [body, setBody] = useState("");
  const [subject, setSubject] = useState("");
  const [name, setName] = useState<string | null>(null);
  return (
    <>
      <button type="button">Outside</button>
      <TemplateComposer
        organizationId="org-1"
        context={{ constituentName: "Sam Lee", caseNumber: "PEL-7", stafferName: "Dana" }}
        body={body}
        onBodyChange={setBody}
        subject={reply ? subject : undefined}
        onSubjectChange={reply ? setSubject : undefined}
        templateName={name}
        onTemplateNameChange={setName}
        label="Reply message"
      />
    </>
  );
}

function renderComposer(list: () => FakeOutcome = () => ({ json: templates }), reply = true) {
  shell = installFakeShell({ "GET /api/crm/templates": list });
  const router = createMemoryRouter([{ path: "/", element: <Harness reply={reply} /> }]);
  render(<RouterProvider router={router} />);
  return screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Reply message" });
}

const picker = () => screen.queryByRole("dialog", { name: "Reply templates" });
const options = () =>
  within(screen.getByRole("listbox", { name: "Matching templates" }))
    .getAllByRole("option")
    .map((o) => [o.textContent, o.getAttribute("aria-selected")]);

describe("TemplateComposer", () => {
  it("a slash at the start opens the picker; letters narrow it; deleting the slash closes it", async () => {
    const body = renderComposer();
    await userEvent.type(body, "/");
    await screen.findByRole("listbox", { name: "Matching templates" });
    expect(options()).toHaveLength(3);
    expect(shell!.requests[0].path).toBe("/api/crm/templates?organizationId=org-1");
    await userEvent.type(body, "ben");
    expect(options()).toEqual([["BenefitsAnyused 0× · Office", "true"]]);
    await userEvent.type(body, "{Backspace}{Backspace}{Backspace}");
    expect(picker()).not.toBeNull();
    await userEvent.type(body, "{Backspace}");
    expect(picker()).toBeNull();
    await userEvent.type(body, "and/or");
    expect(picker()).toBeNull();
  });

  it("keys move within the matches, Enter fills the template and leaves unknown tokens blocking", async () => {
    const body = renderComposer();
    await userEvent.type(body, "Hi\n/");
    await screen.findByRole("listbox", { name: "Matching templates" });
    await userEvent.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(options().map(([, selected]) => selected)).toEqual(["false", "false", "true"]);
    await userEvent.keyboard("{ArrowUp}{ArrowUp}{ArrowUp}");
    expect(options()[0][1]).toBe("true");
    await userEvent.keyboard("{Enter}");

    expect(body).toHaveValue("Hi\nDear Sam, we wrote to {agency}.");
    expect(screen.getByRole("textbox", { name: "Subject" })).toHaveValue("Case PEL-7");
    expect(picker()).toBeNull();
    expect(screen.getByText("Template: Agency follow-up")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Fill the highlighted fields before sending.",
    );
    expect(body).toHaveAttribute("aria-invalid", "true");
    await waitFor(() => expect(body).toHaveFocus());
    expect(body.selectionStart).toBe(body.value.length);

    await userEvent.clear(body);
    expect(screen.queryByText(/^Template:/)).toBeNull();
  });

  it("the Templates button opens an unfiltered picker that survives typing; Escape and an outside press close it", async () => {
    const body = renderComposer();
    await userEvent.type(body, "Hello");
    await userEvent.click(screen.getByRole("button", { name: "Templates" }));
    await screen.findByRole("listbox", { name: "Matching templates" });
    await userEvent.type(body, " there");
    expect(picker()).not.toBeNull();
    await userEvent.keyboard("{Escape}");
    expect(picker()).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Templates" }));
    await userEvent.type(screen.getByRole("textbox", { name: "Search templates" }), "zzz");
    expect(await screen.findByText("No templates match.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Outside" }));
    expect(picker()).toBeNull();
  });

  it("clicking a template inserts it after a blank line at the end of the text", async () => {
    const body = renderComposer(undefined, false);
    await userEvent.type(body, "Hello");
    await userEvent.click(screen.getByRole("button", { name: "Templates" }));
    await userEvent.click(await screen.findByRole("option", { name: /Closing/ }));
    expect(body).toHaveValue("Hello\n\nThanks from Dana.");
    expect(screen.queryByRole("textbox", { name: "Subject" })).toBeNull();
  });

  it.each<[string, FakeOutcome, string]>([
    ["a refused session", { status: 401 }, "Sign in again to use templates."],
    ["a server error", { status: 500 }, "Couldn't load templates."],
  ])("shows %s in the picker", async (_, outcome, text) => {
    const body = renderComposer(() => outcome);
    await userEvent.type(body, "/");
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
  });
});
