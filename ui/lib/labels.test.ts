import { describe, expect, it } from "vitest";
import {
  combineLabelName,
  deleteLabelQuestion,
  groupLabels,
  hasLabelNamed,
  isValidLabelName,
  contrastRatio,
  labelChipColors,
  labelPalette,
  labelCountText,
  labelParts,
  labelUseText,
  normalizeLabelName,
  parseGroupNames,
  parseLabelList,
  type LabelRecord,
} from "./labels";

function label(name: string, extra: Partial<LabelRecord> = {}): LabelRecord {
  const slash = name.indexOf("/");
  return {
    id: name,
    name,
    group: slash > 0 ? name.slice(0, slash) : null,
    tag: slash > 0 ? name.slice(slash + 1) : name,
    color: null,
    description: null,
    caseCount: 0,
    constituentCount: 0,
    ...extra,
  };
}

describe("label names", () => {
  it.each([
    [" Housing / Eviction ", "Housing/Eviction"],
    ["Urgent", "Urgent"],
    ["  a  b ", "a  b"],
    ["a/ ", "a/"],
    ["a / b / c", "a/b/c"],
  ])("normalizeLabelName(%j) is %j", (name, expected) => {
    expect(normalizeLabelName(name)).toBe(expected);
  });

  it.each([
    ["Housing / Eviction", true],
    ["Urgent", true],
    ["a/b/c", false],
    ["a/", false],
    ["/b", false],
    ["   ", false],
    ["", false],
    ["x".repeat(80), true],
    ["x".repeat(81), false],
    // Length counts after normalising: the spaces around the slash do not count.
    [`${"x".repeat(40)} / ${"y".repeat(39)}`, true],
  ])("isValidLabelName(%j) is %s", (name, expected) => {
    expect(isValidLabelName(name)).toBe(expected);
  });

  it.each([
    [" Housing ", " Eviction ", "Housing/Eviction"],
    ["   ", "Urgent ", "Urgent"],
    ["", "Urgent", "Urgent"],
  ])("combineLabelName(%j, %j) is %j", (group, name, expected) => {
    expect(combineLabelName(group, name)).toBe(expected);
  });

  it("finds an existing name whatever its case and spacing", () => {
    const labels = [label("Housing/Eviction")];
    expect(hasLabelNamed(labels, "housing / eviction")).toBe(true);
    expect(hasLabelNamed(labels, "Housing/Repairs")).toBe(false);
  });
});

describe("labelParts", () => {
  it.each([
    ["group member null shows no group part", { name: "a/b", group: null }, null, "b"],
    ["group member null with its tag", { name: "a/b", group: null, tag: "a/b" }, null, "a/b"],
    ["group member wins over the name", { name: "a/b", group: "G", tag: "T" }, "G", "T"],
    [
      "no group member: split at the first slash",
      { name: "Housing/Eviction" },
      "Housing",
      "Eviction",
    ],
    ["a leading slash is no group", { name: "/odd" }, null, "/odd"],
    ["loose name", { name: "Urgent" }, null, "Urgent"],
  ])("%s", (_, input, group, tag) => {
    expect(labelParts(input)).toEqual({ group, tag });
  });
});

describe("groupLabels", () => {
  it("gathers groups without letter case, sorts them and puts loose labels last", () => {
    const labels = [
      label("Urgent"),
      label("housing/Repairs"),
      label("Benefits/Pension"),
      label("Housing/Eviction"),
      label("Seniors"),
    ];
    expect(groupLabels(labels).map((g) => [g.name, g.labels.map((l) => l.name)])).toEqual([
      ["Benefits", ["Benefits/Pension"]],
      ["housing", ["housing/Repairs", "Housing/Eviction"]],
      [null, ["Urgent", "Seniors"]],
    ]);
  });

  it("has no loose group when every label has a group, and nothing for no labels", () => {
    expect(groupLabels([label("A/b")]).map((g) => g.name)).toEqual(["A"]);
    expect(groupLabels([])).toEqual([]);
  });
});

describe("parseGroupNames", () => {
  it.each([
    ["Eviction, repairs\nEviction,, Repairs", ["Eviction", "repairs"]],
    ["  ,\n\n , ", []],
    ["One\r\nTwo", ["One", "Two"]],
  ])("%j -> %j", (input, expected) => {
    expect(parseGroupNames(input)).toEqual(expected);
  });
});

describe("labelChipColors", () => {
  it.each([
    [
      "#7B3FC4",
      {
        ink: "#7B3FC4",
        background: "#EADFF0",
        text: "#603494",
        outline: "rgba(123, 63, 196, 0.45)",
      },
    ],
    [
      "#e9a21b",
      {
        ink: "#e9a21b",
        background: "#FBEED5",
        text: "#876019",
        outline: "rgba(233, 162, 27, 0.45)",
      },
    ],
    [
      null,
      {
        ink: "#A8957D",
        background: "#F3E7D3",
        text: "#706354",
        outline: "rgba(168, 149, 125, 0.45)",
      },
    ],
    [
      "not a colour",
      {
        ink: "#A8957D",
        background: "#F3E7D3",
        text: "#706354",
        outline: "rgba(168, 149, 125, 0.45)",
      },
    ],
  ])("%s", (color, expected) => {
    expect(labelChipColors(color)).toEqual(expected);
  });

  it.each([...labelPalette, null])("keeps the text of a %s chip readable (4.5:1)", (color) => {
    const { text, background } = labelChipColors(color);
    expect(contrastRatio(text, background)).toBeGreaterThanOrEqual(4.5);
  });
});

describe("counts and questions", () => {
  it.each([
    [0, 0, "Not used yet"],
    [1, 0, "1 case"],
    [0, 2, "2 constituents"],
    [2, 1, "2 cases · 1 constituent"],
  ])("%i cases, %i constituents: %j", (caseCount, constituentCount, expected) => {
    expect(labelUseText({ caseCount, constituentCount })).toBe(expected);
  });

  it.each([
    [0, 0, 'Delete "Housing/Eviction"?'],
    [1, 0, 'Delete "Housing/Eviction"? It will be removed from 1 record.'],
    [2, 1, 'Delete "Housing/Eviction"? It will be removed from 3 records.'],
  ])(
    "deleting a label used by %i cases and %i constituents",
    (caseCount, constituentCount, expected) => {
      expect(deleteLabelQuestion({ name: "Housing/Eviction", caseCount, constituentCount })).toBe(
        expected,
      );
    },
  );

  it.each([
    [[], ""],
    [[label("Urgent")], "1 label"],
    [[label("Urgent"), label("Seniors")], "2 labels"],
    [[label("A/b"), label("a/c"), label("Urgent")], "3 labels in 1 group"],
    [[label("A/b"), label("B/c")], "2 labels in 2 groups"],
  ])("count line %#", (labels, expected) => {
    expect(labelCountText(labels)).toBe(expected);
  });
});

describe("parseLabelList", () => {
  it("keeps records with an id and a name and fills what is missing", () => {
    const parsed = parseLabelList({
      labels: [
        {
          id: "l1",
          name: "Housing/Eviction",
          group: "Housing",
          tag: "Eviction",
          color: "#E0609A",
          caseCount: 2,
        },
        {
          id: "l2",
          name: "Follow-up",
          group: null,
          tag: "Follow-up",
          color: null,
          description: "Soon",
        },
        { id: "l3", name: "Stage/Escalated" },
        { name: "no id" },
        "junk",
      ],
    });
    expect(parsed).toEqual([
      label("Housing/Eviction", { id: "l1", color: "#E0609A", caseCount: 2 }),
      label("Follow-up", { id: "l2", description: "Soon" }),
      label("Stage/Escalated", { id: "l3" }),
    ]);
  });

  it.each([[null], [[]], [{ labels: "x" }]])("reads %j as no labels", (body) => {
    expect(parseLabelList(body)).toEqual([]);
  });
});
