import { afterEach, describe, expect, it } from "vitest";
import { decideGlobalKey, otherDialogOpen, type KeyEventLike, type KeyMapState } from "./keymap";

function key(k: string, extra: Partial<KeyEventLike> = {}): KeyEventLike {
  return {
    key: k,
    altKey: false,
    shiftKey: false,
    ctrlKey: false,
    metaKey: false,
    target: document.body,
    ...extra,
  };
}

const input = document.createElement("input");
const textarea = document.createElement("textarea");
const button = document.createElement("button");

const workspace: KeyMapState = { surface: null, dialogOpen: false };
const dialog: KeyMapState = { surface: null, dialogOpen: true };
const palette: KeyMapState = { surface: "palette", dialogOpen: false };
const sheet: KeyMapState = { surface: "sheet", dialogOpen: false };

describe("decideGlobalKey", () => {
  it.each([
    ["J runs next", key("j"), { kind: "command", name: "next" }],
    ["upper-case K runs previous", key("K"), { kind: "command", name: "previous" }],
    ["Enter opens", key("Enter"), { kind: "command", name: "open" }],
    ["Enter on a button is the button's own", key("Enter", { target: button }), { kind: "none" }],
    ["letters while typing are text", key("j", { target: input }), { kind: "none" }],
    ["Shift+J is not next", key("J", { shiftKey: true }), { kind: "none" }],
    ["Alt is ignored", key("j", { altKey: true }), { kind: "none" }],
    ["/ runs templates", key("/"), { kind: "command", name: "templates" }],
    [
      "Ctrl+N asks for a new case, even while typing",
      key("n", { ctrlKey: true, target: input }),
      { kind: "new-case" },
    ],
    ["Ctrl+Shift+N is nothing", key("n", { ctrlKey: true, shiftKey: true }), { kind: "none" }],
    ["Ctrl+F searches", key("f", { ctrlKey: true }), { kind: "search" }],
    ["Ctrl+1 opens My queue", key("1", { ctrlKey: true }), { kind: "open-view", view: "my_queue" }],
    ["Ctrl+3 opens All open", key("3", { metaKey: true }), { kind: "open-view", view: "all_open" }],
    [
      "Ctrl+4 goes to constituents",
      key("4", { ctrlKey: true }),
      { kind: "navigate", to: "/dashboard/constituents" },
    ],
    [
      "Ctrl+5 goes to the overview",
      key("5", { ctrlKey: true }),
      { kind: "navigate", to: "/dashboard/overview" },
    ],
    [
      "Ctrl+, goes to labels",
      key(",", { ctrlKey: true }),
      { kind: "navigate", to: "/dashboard/settings/labels" },
    ],
    [
      "Ctrl+A in a field is the field's",
      key("a", { ctrlKey: true, target: input }),
      { kind: "none" },
    ],
    ["Ctrl+A elsewhere selects all", key("a", { ctrlKey: true }), { kind: "select-all" }],
    [
      "Ctrl+Enter sends, Shift allowed",
      key("Enter", { ctrlKey: true, shiftKey: true }),
      { kind: "command", name: "send" },
    ],
    ["B books a visit", key("b"), { kind: "command", name: "book-visit" }],
    ["E starts an e-mail", key("e"), { kind: "command", name: "email" }],
    ["Ctrl+E exports", key("e", { ctrlKey: true }), { kind: "command", name: "export" }],
    ["Meta+E exports", key("e", { metaKey: true }), { kind: "command", name: "export" }],
    ["Ctrl+Shift+E is nothing", key("E", { ctrlKey: true, shiftKey: true }), { kind: "none" }],
    ["Ctrl+Alt+E is nothing", key("e", { ctrlKey: true, altKey: true }), { kind: "none" }],
    [
      "Ctrl+E in a field is the field's",
      key("e", { ctrlKey: true, target: input }),
      { kind: "none" },
    ],
    ["E in a field is text", key("e", { target: input }), { kind: "none" }],
    ["ArrowDown moves down", key("ArrowDown"), { kind: "command", name: "move-down" }],
    ["ArrowUp moves up", key("ArrowUp"), { kind: "command", name: "move-up" }],
    [
      "ArrowDown on a button is the button's own",
      key("ArrowDown", { target: button }),
      { kind: "none" },
    ],
    ["ArrowUp in a field is the field's", key("ArrowUp", { target: input }), { kind: "none" }],
    ["Ctrl+K opens the palette", key("k", { ctrlKey: true }), { kind: "toggle-palette" }],
    [
      "Cmd+K opens the palette from a field",
      key("k", { metaKey: true, target: textarea }),
      { kind: "toggle-palette" },
    ],
    ["Ctrl+Shift+K is nothing", key("K", { ctrlKey: true, shiftKey: true }), { kind: "none" }],
    ["Alt+Ctrl+K is nothing", key("k", { ctrlKey: true, altKey: true }), { kind: "none" }],
    ["? opens the sheet", key("?", { shiftKey: true }), { kind: "open-sheet" }],
    ["? without Shift opens the sheet", key("?"), { kind: "open-sheet" }],
    ["? in a field is text", key("?", { shiftKey: true, target: input }), { kind: "none" }],
    ["? in a text area is text", key("?", { target: textarea }), { kind: "none" }],
    ["Ctrl+? is nothing", key("?", { ctrlKey: true }), { kind: "none" }],
    ["Escape dismisses", key("Escape"), { kind: "command", name: "dismiss" }],
    ["Escape in a field is the field's", key("Escape", { target: input }), { kind: "none" }],
    ["Ctrl+Escape is nothing", key("Escape", { ctrlKey: true }), { kind: "none" }],
    ["Shift+Escape is nothing", key("Escape", { shiftKey: true }), { kind: "none" }],
  ])("in the workspace, %s", (_name, event, expected) => {
    expect(decideGlobalKey(event, workspace)).toEqual(expected);
  });

  it.each([
    ["J is nothing", key("j"), { kind: "none" }],
    ["B is nothing", key("b"), { kind: "none" }],
    ["Ctrl+N is nothing", key("n", { ctrlKey: true }), { kind: "none" }],
    ["Ctrl+K is nothing", key("k", { ctrlKey: true }), { kind: "none" }],
    ["? is nothing", key("?", { shiftKey: true }), { kind: "none" }],
    ["a plain Enter is nothing", key("Enter"), { kind: "none" }],
    [
      "Escape closes, even from a field",
      key("Escape", { target: input }),
      { kind: "command", name: "dialog-close" },
    ],
    ["Ctrl+Escape is nothing", key("Escape", { ctrlKey: true }), { kind: "none" }],
    [
      "Ctrl+Enter submits, even from a field",
      key("Enter", { ctrlKey: true, target: input }),
      { kind: "command", name: "dialog-submit" },
    ],
    [
      "Cmd+Enter submits",
      key("Enter", { metaKey: true }),
      { kind: "command", name: "dialog-submit" },
    ],
    [
      "a digit outside fields is the dialog's",
      key("3", { target: button }),
      { kind: "command", name: "dialog-digit-3" },
    ],
    [
      "a digit on the page body is the dialog's",
      key("5"),
      { kind: "command", name: "dialog-digit-5" },
    ],
    ["a digit in a field is text", key("3", { target: input }), { kind: "none" }],
    ["Ctrl+3 is nothing", key("3", { ctrlKey: true }), { kind: "none" }],
    ["Alt+3 is nothing", key("3", { altKey: true }), { kind: "none" }],
    ["0 is nothing", key("0"), { kind: "none" }],
  ])("with a dialog open, %s", (_name, event, expected) => {
    expect(decideGlobalKey(event, dialog)).toEqual(expected);
  });

  it.each([
    ["the palette", palette],
    ["the sheet", sheet],
  ])("with %s open, only Ctrl+K means anything here", (_name, state) => {
    expect(decideGlobalKey(key("k", { ctrlKey: true, target: input }), state)).toEqual({
      kind: "toggle-palette",
    });
    for (const event of [
      key("j"),
      key("Enter"),
      key("Escape"),
      key("?", { shiftKey: true }),
      key("Enter", { ctrlKey: true }),
      key("n", { ctrlKey: true }),
      key("1", { ctrlKey: true }),
      key("3"),
      key("ArrowDown"),
    ]) {
      expect(decideGlobalKey(event, state), event.key).toEqual({ kind: "none" });
    }
  });
});

describe("otherDialogOpen", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  it.each([
    ["nothing open", "<main><button>Board</button></main>", false],
    ["a modal dialog", '<div role="dialog" aria-label="New case"></div>', true],
    ["a confirmation", '<div role="alertdialog" aria-label="Delete"></div>', true],
    [
      "the composer sheet",
      '<div role="dialog" data-composer-sheet aria-label="Reply"></div>',
      false,
    ],
    ["the palette", '<div role="dialog" data-command-surface data-command-palette></div>', false],
    ["the sheet", '<div role="dialog" data-command-surface data-shortcut-sheet></div>', false],
    [
      "the composer sheet beside a modal dialog",
      '<div role="dialog" data-composer-sheet></div><div role="dialog" aria-label="Templates"></div>',
      true,
    ],
  ])("%s", (_name, html, expected) => {
    document.body.innerHTML = html;
    expect(otherDialogOpen(document)).toBe(expected);
  });
});
