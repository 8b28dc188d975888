// Typing into the template editor's body in the real window. Adds a template
// with a 5,000-character body full of merge tokens through the API, opens it
// on the templates screen, and puts a plain text area holding the same text
// (same width, font and height) beside it. Per round, each field in turn gets
// KEYS keystrokes in the middle of its text, one WebDriver key at a time; the
// page times every keystroke from its keydown to the end of the frame that
// follows it (the next animation frame plus the task after it, where style,
// layout and paint of that frame are done).
// Prints one JSON line per field; run.sh turns them into the table.
//
//   node bench/ui-templates/type.mjs (env: PELLAM_BUILD_DIR, ROUNDS, KEYS, WORK_DIR)
import { launchApp, waitFor } from "../../e2e/lib/harness.mjs";
import { apiSession, demoOfficeId, median, quantile, signIn, startDemoServer } from "../lib/webview.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const KEYS = Number(process.env.KEYS ?? 40);
const LENGTH = 5000;
const NAME = "Bench housing repair letter";

/** About LENGTH characters of letter text with a token in most sentences, cut at a space. */
function templateBody() {
  const sentences = [
    "Dear {first_name}, thank you for coming to the office about the repairs to your flat.",
    "We have written to {agency} and asked for an inspection within ten working days.",
    "Your case number is {case_id}; please quote it whenever you call us.",
    "If the landlord does not answer, we will raise it with the housing standards team.",
    "You can see {staffer_name} at one of these times: {appointment_slots}.\n",
  ];
  let text = "";
  for (let i = 0; text.length < LENGTH; i++) text += sentences[i % sentences.length] + " ";
  return text.slice(0, LENGTH);
}

/**
 * Installs the keystroke timer and the plain text area beside the template
 * body, with the body's computed width, font, padding and height.
 */
function prepareFields(app) {
  return app.run(() => {
    const body = document.querySelector('textarea[aria-label="Template body"]');
    const plain = document.createElement("textarea");
    plain.setAttribute("aria-label", "Plain text");
    plain.spellcheck = true;
    plain.value = body.value;
    const style = getComputedStyle(body);
    for (const p of ["width", "font-family", "font-size", "line-height", "padding", "white-space", "overflow-wrap", "box-sizing"])
      plain.style.setProperty(p, style.getPropertyValue(p));
    plain.style.display = "block";
    plain.style.resize = "none";
    plain.style.overflow = "hidden";
    body.closest(".templates-body").after(plain);
    plain.style.height = `${plain.scrollHeight}px`;

    const samples = { token: [], plain: [] };
    window.__typingSamples = samples;
    document.addEventListener(
      "keydown",
      (event) => {
        const field = event.target === body ? "token" : event.target === plain ? "plain" : null;
        if (!field) return;
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => samples[field].push(performance.now() - start)));
      },
      true,
    );
    return body.value.length;
  });
}

const FIELD_SELECTOR = { token: 'textarea[aria-label="Template body"]', plain: 'textarea[aria-label="Plain text"]' };

/** Types KEYS letters in the middle of `field`'s text; returns the new samples. */
async function typeInto(app, field) {
  const selector = FIELD_SELECTOR[field];
  const element = await app.findByCss(selector);
  const before = await app.run(
    (sel, name) => {
      const area = document.querySelector(sel);
      area.focus();
      const middle = Math.floor(area.value.length / 2);
      area.setSelectionRange(middle, middle);
      return window.__typingSamples[name].length;
    },
    selector,
    field,
  );
  const letters = "the inspection is booked ";
  for (let i = 0; i < KEYS; i++) {
    await element.sendKeys(letters[i % letters.length]);
    await waitFor(async () => (await app.run((name) => window.__typingSamples[name].length, field)) > before + i, {
      timeout: 30000,
      message: `keystroke ${i} of ${field} to be drawn`,
    });
  }
  return app.run((name, from) => window.__typingSamples[name].slice(from), field, before);
}

const stopServer = await startDemoServer(process.env.WORK_DIR);
try {
  const call = await apiSession();
  const org = await demoOfficeId(call);
  const body = templateBody();
  await call("POST", `/api/crm/templates?organizationId=${encodeURIComponent(org)}`, {
    name: NAME,
    category: "Housing",
    subject: null,
    body,
    shared: true,
  });

  const app = await launchApp(null);
  await app.driver.manage().setTimeouts({ script: 300000 });
  try {
    await signIn(app);
    await app.open("/dashboard/templates");
    await (await app.findByRole("textbox", "Search templates", { timeout: 30000 })).sendKeys(NAME);
    await waitFor(
      async () => (await app.run(() => document.querySelector('textarea[aria-label="Template body"]')?.value.length ?? 0)) === body.length,
      { timeout: 30000, message: "the long template in the editor" },
    );
    await prepareFields(app);

    const samples = { token: [], plain: [] };
    // One warm-up pass of each, not counted.
    for (const field of ["token", "plain"]) await typeInto(app, field);
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate the order so neither field always follows the other.
      const order = round % 2 === 0 ? ["token", "plain"] : ["plain", "token"];
      for (const field of order) samples[field].push(...(await typeInto(app, field)));
    }
    const lengths = await app.run(
      (a, b) => [document.querySelector(a).value.length, document.querySelector(b).value.length],
      FIELD_SELECTOR.token,
      FIELD_SELECTOR.plain,
    );
    const typed = (ROUNDS + 1) * KEYS;
    if (lengths.some((n) => n !== body.length + typed)) throw new Error(`typed text went missing: ${lengths} of ${body.length + typed}`);
    for (const [field, values] of Object.entries(samples)) {
      console.log(JSON.stringify({ field, keys: values.length, p50: median(values), p95: quantile(values, 0.95), max: Math.max(...values) }));
    }
  } finally {
    await app.stop();
  }
} finally {
  await stopServer();
}
