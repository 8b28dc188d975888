import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import {
  isTypingTarget,
  modifierSymbol,
  platformShortcutLabel,
  registerCommand,
  requestNewCase,
  runCommand,
  setOpenNewCaseFlag,
  takeOpenNewCaseFlag,
  takeFocusCaseSearchFlag,
  setFocusCaseSearchFlag,
  useCommand,
} from "./commands";

describe("command bus", () => {
  it("runs the newest handler and falls back when it unmounts", () => {
    const first = vi.fn();
    const second = vi.fn();
    function Screen({ handler }: { handler: () => void }) {
      useCommand("next", handler);
      return null;
    }
    const a = render(<Screen handler={first} />);
    const b = render(<Screen handler={second} />);
    expect(runCommand("next")).toBe(true);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    b.unmount();
    runCommand("next");
    expect(first).toHaveBeenCalledTimes(1);
    a.unmount();
    expect(runCommand("next")).toBe(false);
  });

  it("removing a twice-registered handler once leaves one registration", () => {
    const handler = vi.fn();
    const removeFirst = registerCommand("reply", handler);
    const removeSecond = registerCommand("reply", handler);
    removeSecond();
    expect(runCommand("reply")).toBe(true);
    expect(handler).toHaveBeenCalledTimes(1);
    removeFirst();
    expect(runCommand("reply")).toBe(false);
  });

  it("useCommand calls the latest handler and stops when disabled", () => {
    const calls: string[] = [];
    function Screen({ label, enabled }: { label: string; enabled: boolean }) {
      useCommand("open", () => calls.push(label), enabled);
      return null;
    }
    const view = render(<Screen label="a" enabled />);
    view.rerender(<Screen label="b" enabled />);
    runCommand("open");
    view.rerender(<Screen label="c" enabled={false} />);
    expect(runCommand("open")).toBe(false);
    expect(calls).toEqual(["b"]);
    view.unmount();
  });

  it("reports false for a command nobody registered", () => {
    expect(runCommand("select-all")).toBe(false);
  });
});

describe("new-case request and flags", () => {
  it("tells whether a listener took the request", () => {
    expect(requestNewCase()).toBe(false);
    const take = (e: Event) => e.preventDefault();
    window.addEventListener("pellam-open-new-case", take);
    expect(requestNewCase()).toBe(true);
    window.removeEventListener("pellam-open-new-case", take);
  });

  it.each([
    ["open new case", setOpenNewCaseFlag, takeOpenNewCaseFlag],
    ["focus case search", setFocusCaseSearchFlag, takeFocusCaseSearchFlag],
  ])("the %s flag is taken once", (_name, set, take) => {
    expect(take()).toBe(false);
    set();
    expect(take()).toBe(true);
    expect(take()).toBe(false);
  });

  it("ignores a flag holding another value", () => {
    window.sessionStorage.setItem("pellam-open-new-case", "yes");
    expect(takeOpenNewCaseFlag()).toBe(false);
  });
});

describe("key functions", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["iPad", "Mozilla/5.0", "⌘", "Mac: ⌘"],
    ["MacIntel", "Mozilla/5.0", "⌘", "Mac: ⌘"],
    ["Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64)", "Ctrl", "Ctrl"],
    ["Win32", "Mozilla/5.0 (Windows NT 10.0)", "Ctrl", "Windows: Ctrl"],
    ["", "Mozilla/5.0 (Macintosh; Intel Mac OS X)", "⌘", "Mac: ⌘"],
  ])("platform %j shows %s", (platform, agent, symbol, label) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
    expect(modifierSymbol()).toBe(symbol);
    expect(platformShortcutLabel()).toBe(label);
  });

  it.each([
    ["a text area", true, () => document.createElement("textarea")],
    ["an input", true, () => document.createElement("input")],
    ["a select", true, () => document.createElement("select")],
    [
      "a content-editable div",
      true,
      () => {
        const div = document.createElement("div");
        div.setAttribute("contenteditable", "true");
        return div;
      },
    ],
    ["a button", false, () => document.createElement("button")],
    ["nothing", false, () => null],
  ])("isTypingTarget of %s is %s", (_name, expected, make) => {
    expect(isTypingTarget(make())).toBe(expected);
  });
});
