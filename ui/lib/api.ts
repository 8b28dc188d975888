// The page's one road to the API server. `apiFetch` takes fetch-like arguments,
// sends them to the shell as one `api_request` command and hands back a web
// `Response`, so loaders and screens treat it like an ordinary HTTP answer.
//
//   const res = await apiFetch(`/api/me`);
//   if (res.ok) render(await res.json());
//
// Every failure to get an answer (shell refusal, channel error, unsupported
// body) rejects with "Request failed."; an HTTP error status is a Response.

import { shellIpc, type InvokeOptions } from "./ipc";

export const REQUEST_FAILED = "Request failed.";

const BASE64_CHUNK = 32768;
const FORWARDED_HEADERS = new Set(["content-type", "accept"]);
const NULL_BODY_STATUSES = new Set([204, 205, 304]);
/** HTTP's reason-phrase: tab, space, visible ASCII and obs-text. */
const REASON_PHRASE = /^[\t\x20-\x7e\x80-\xff]*$/;

/** Build-time override of the API origin; this build has none, so the compiled-in value stands. */
function baseUrlOverride(): string | undefined {
  return undefined;
}

export const apiBaseUrl: string =
  baseUrlOverride() ?? import.meta.env.VITE_PELLAM_API_BASE_URL ?? "http://127.0.0.1:8787";

export type ApiFormPart =
  | { kind: "field"; name: string; value: string }
  | { kind: "file"; name: string; filename: string; type: string; data: string };

export type ApiBody = { kind: "json"; text: string } | { kind: "form"; parts: ApiFormPart[] };

export interface ApiRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body?: ApiBody;
}

export interface ApiResponse {
  status: number;
  statusText: string;
  headers: [string, string][];
  body: string;
}

export interface ApiFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | null;
}

/** The shell's command call, unchanged. Rejects when the page runs outside the shell. */
export function invokeCommand(
  command: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<unknown> {
  const ipc = shellIpc();
  if (!ipc) return Promise.reject(new Error("The shell's command channel is not available."));
  return ipc.invoke(command, args, options);
}

/** The shell's callback registration, unchanged: lets the shell call `callback` later. */
export function registerCallback(callback: (payload: unknown) => void, once = false): number {
  const ipc = shellIpc();
  if (!ipc) throw new Error("The shell's command channel is not available.");
  return ipc.registerCallback(callback, once);
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += BASE64_CHUNK) {
    // Slicing keeps the argument count of each conversion small.
    binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_CHUNK));
  }
  return btoa(binary);
}

type Base64Decoder = (text: string) => Uint8Array<ArrayBuffer>;

/** The engine's own decoder (straight into the bytes, no string between), where it has one. */
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: Base64Decoder }).fromBase64;

export function base64ToBytes(text: string | null | undefined): Uint8Array<ArrayBuffer> {
  if (!text) return new Uint8Array(0);
  if (nativeFromBase64) return nativeFromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function fileBytes(file: Blob): Promise<Uint8Array> {
  // jsdom's Blob lacks arrayBuffer(); FileReader works everywhere.
  if (typeof file.arrayBuffer === "function") return new Uint8Array(await file.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the file"));
    reader.readAsArrayBuffer(file);
  });
}

async function encodeRequestBody(body: BodyInit | null | undefined): Promise<ApiBody | undefined> {
  if (body === undefined || body === null) return undefined;
  if (typeof body === "string") return { kind: "json", text: body };
  if (typeof FormData !== "undefined" && body instanceof FormData) {
    const parts: ApiFormPart[] = [];
    for (const [name, value] of body.entries()) {
      if (typeof value !== "string") {
        const file = value as File;
        parts.push({
          kind: "file",
          name,
          filename: file.name,
          type: file.type ?? "",
          data: bytesToBase64(await fileBytes(file)),
        });
      } else {
        parts.push({ kind: "field", name, value: String(value) });
      }
    }
    return { kind: "form", parts };
  }
  throw new Error("Unsupported request body");
}

function headersToObject(headers: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  if (!headers) return out;
  if (typeof Headers !== "undefined" && headers instanceof Headers) {
    headers.forEach((value, name) => {
      out[name] = value;
    });
    return out;
  }
  if (Array.isArray(headers)) {
    for (const [name, value] of headers) out[name] = value;
    return out;
  }
  return { ...(headers as Record<string, string>) };
}

function pickForwardedHeaders(headers: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(headersToObject(headers))) {
    const lower = name.toLowerCase();
    if (FORWARDED_HEADERS.has(lower)) out[lower] = value;
  }
  return out;
}

function toApiPath(url: string): string {
  if (url.startsWith("/") && !url.startsWith("//")) return url;
  try {
    const target = new URL(url);
    const base = new URL(apiBaseUrl);
    if (
      target.protocol === base.protocol &&
      target.hostname === base.hostname &&
      target.port === base.port &&
      !target.username &&
      !target.password
    ) {
      return target.pathname + target.search;
    }
  } catch {
    // not an absolute URL: the shell refuses it below
  }
  return url;
}

function isApiResponse(value: unknown): value is ApiResponse {
  if (!value || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.status === "number" && Array.isArray(v.headers);
}

/**
 * An answer as the shell gave it, its body decoded to bytes: what `apiFetch`
 * wraps in a `Response`. `body` is null for the statuses that carry none.
 */
export interface ApiAnswer {
  status: number;
  statusText: string;
  headers: Headers;
  body: Uint8Array<ArrayBuffer> | null;
}

/**
 * Performs one API request through the shell and gives its answer with the
 * body as bytes, without the copy a `Response` makes of them: a reader of
 * megabytes of JSON decodes them once. Rejects only with "Request failed.".
 */
export async function apiExchange(url: string, init: ApiFetchInit = {}): Promise<ApiAnswer> {
  const method = (init.method ?? "GET").toUpperCase();
  let result: ApiResponse;
  try {
    const request: ApiRequest = {
      method,
      path: toApiPath(url),
      headers: pickForwardedHeaders(init.headers),
    };
    const body = await encodeRequestBody(init.body);
    if (body) request.body = body;
    const answer = await invokeCommand("api_request", { request });
    if (!isApiResponse(answer)) throw new Error("Malformed answer");
    result = answer;
  } catch {
    throw new Error(REQUEST_FAILED);
  }

  const headers = new Headers();
  for (const pair of result.headers) {
    if (!Array.isArray(pair) || pair.length < 2) continue;
    const [name, value] = pair;
    if (String(name).toLowerCase() === "set-cookie") continue;
    try {
      headers.append(String(name), String(value));
    } catch {
      // a pair the Headers object refuses is skipped
    }
  }

  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = base64ToBytes(result.body);
  } catch {
    throw new Error(REQUEST_FAILED);
  }
  // What a web Response cannot represent (a status below 200 or above 599, a
  // reason phrase with control characters) is no answer.
  if (
    !Number.isInteger(result.status) ||
    result.status < 200 ||
    result.status > 599 ||
    !REASON_PHRASE.test(result.statusText ?? "")
  ) {
    throw new Error(REQUEST_FAILED);
  }
  // 205 joins 204 and 304: the web Response refuses a body for any of them.
  const body = NULL_BODY_STATUSES.has(result.status) ? null : bytes;
  return { status: result.status, statusText: result.statusText ?? "", headers, body };
}

/** An answer as a web `Response` (which copies its bytes). */
export function answerResponse(answer: ApiAnswer): Response {
  try {
    // The bytes go in as they are (like an untyped Blob, this adds no content type).
    return new Response(answer.body, {
      status: answer.status,
      statusText: answer.statusText,
      headers: answer.headers,
    });
  } catch {
    throw new Error(REQUEST_FAILED);
  }
}

/** Performs one API request through the shell. Rejects only with "Request failed.". */
export async function apiFetch(url: string, init: ApiFetchInit = {}): Promise<Response> {
  return answerResponse(await apiExchange(url, init));
}

/** Empties the shell's response cache. Never fails. */
export async function clearApiCache(): Promise<void> {
  try {
    await invokeCommand("clear_api_cache");
  } catch {
    // nothing cached or no shell: either way there is nothing to clear
  }
}
