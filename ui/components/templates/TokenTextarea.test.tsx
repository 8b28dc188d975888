import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { TokenTextarea } from "./TokenTextarea";

function Harness(props: {
  initial?: string;
  pending?: boolean;
  onCaret?: (caret: number) => void;
}) {
  const [value, setValue] = useState(props.initial ?? "");
  return (
    <TokenTextarea
      label="Body"
      placeholder="Write here"
      rows={3}
      value={value}
      pending={props.pending}
      onChange={(text) => setValue(text)}
      onCaret={props.onCaret}
    />
  );
}

function marks(container: HTMLElement) {
  return Array.from(container.querySelectorAll("mark")).map((mark) => mark.textContent);
}

describe("TokenTextarea", () => {
  it("marks exactly the tokens of the text in its highlighted copy", async () => {
    const { container } = render(<Harness />);
    expect(container.querySelector(".token-textarea-placeholder")).toHaveTextContent("Write here");
    await userEvent.type(
      screen.getByRole("textbox", { name: "Body" }),
      "Hi {{first_name}{{agency} {{1x} {{a b}",
    );
    expect(marks(container)).toEqual(["{first_name}", "{agency}"]);
    expect(container.querySelector(".token-textarea-copy")?.textContent).toBe(
      "Hi {first_name}{agency} {1x} {a b}\n",
    );
  });

  it("reads invalid only while pending with a brace in the text", () => {
    const { rerender } = render(
      <TokenTextarea label="Body" value="{agency}" onChange={() => {}} pending />,
    );
    const area = screen.getByRole("textbox", { name: "Body" });
    expect(area).toHaveAttribute("aria-invalid", "true");
    expect(area).toHaveAttribute("spellcheck", "true");
    rerender(<TokenTextarea label="Body" value="{agency}" onChange={() => {}} />);
    expect(area).not.toHaveAttribute("aria-invalid");
    rerender(<TokenTextarea label="Body" value="done" onChange={() => {}} pending />);
    expect(area).not.toHaveAttribute("aria-invalid");
  });

  it("reports the caret after typing, clicks and key releases, and keeps the rows' height", async () => {
    const onCaret = vi.fn();
    render(<Harness initial="abc" onCaret={onCaret} />);
    const area = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Body" });
    expect(area.style.height).toBe("72px");
    await userEvent.click(area);
    area.setSelectionRange(1, 1);
    await userEvent.keyboard("X");
    expect(area.value).toBe("aXbc");
    expect(onCaret).toHaveBeenLastCalledWith(2);
    await userEvent.keyboard("{ArrowLeft}");
    expect(onCaret).toHaveBeenLastCalledWith(1);
  });

  it("grows with its text and shrinks again when text is removed", () => {
    // The content height of a laid-out text area: 24 px a line plus padding,
    // and never less than the height it is given (as a real one reports).
    const scrollHeight = vi
      .spyOn(HTMLTextAreaElement.prototype, "scrollHeight", "get")
      .mockImplementation(function (this: HTMLTextAreaElement) {
        const content = this.value.split("\n").length * 24 + 16;
        return Math.max(content, parseFloat(this.style.height) || 0);
      });
    try {
      const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join("\n");
      const { rerender } = render(
        <TokenTextarea label="Body" value="" rows={3} onChange={() => {}} />,
      );
      const area = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Body" });
      for (const [text, height] of [
        [lines(1), "72px"],
        [lines(5), "136px"],
        [lines(8), "208px"],
        [lines(8) + " and more", "208px"],
        [lines(4), "112px"],
        [lines(1), "72px"],
      ] as const) {
        rerender(<TokenTextarea label="Body" value={text} rows={3} onChange={() => {}} />);
        expect(area.style.height, `${text.split("\n").length} lines`).toBe(height);
      }
    } finally {
      scrollHeight.mockRestore();
    }
  });
});
