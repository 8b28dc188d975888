import { describe, expect, it } from "vitest";
import { decideGlobalKey, type KeyEventLike } from "./keymap";

function key(k: string, extra: Partial<KeyEventLike> = {}): KeyEventLike {
  return { key: k, altKey: false, shiftKey: false, ctrlKey: false, metaKey: false, target: document.body, ...extra };
}

const input = document.createElement("input");
const button = document.createElement("button");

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
    ["Ctrl+N asks for a new case, even while typing", key("n", { ctrlKey: true, target: input }), { kind: "new-case" }],
    ["Ctrl+Shift+N is nothing", key("n", { ctrlKey: true, shiftKey: true }), { kind: "none" }],
    ["Ctrl+F searches", key("f", { ctrlKey: true }), { kind: "search" }],
    ["Ctrl+1 opens My queue", key("1", { ctrlKey: true }), { kind: "open-view", view: "my_queue" }],
    ["Ctrl+3 opens All open", key("3", { metaKey: true }), { kind: "open-view", view: "all_open" }],
    ["Ctrl+4 goes to constituents", key("4", { ctrlKey: true }), { kind: "navigate", to: "/dashboard/constituents" }],
    ["Ctrl+, goes to labels", key(",", { ctrlKey: true }), { kind: "navigate", to: "/dashboard/settings/labels" }],
    ["Ctrl+A in a field is the field's", key("a", { ctrlKey: true, target: input }), { kind: "none" }],
    ["Ctrl+A elsewhere selects all", key("a", { ctrlKey: true }), { kind: "select-all" }],
    ["Ctrl+Enter sends, Shift allowed", key("Enter", { ctrlKey: true, shiftKey: true }), { kind: "command", name: "send" }],
  ])("%s", (_name, event, expected) => {
    expect(decideGlobalKey(event, false)).toEqual(expected);
  });

  it("leaves every key to an open dialog", () => {
    for (const event of [key("j"), key("n", { ctrlKey: true }), key("Enter")]) {
      expect(decideGlobalKey(event, true)).toEqual({ kind: "none" });
    }
  });
});
