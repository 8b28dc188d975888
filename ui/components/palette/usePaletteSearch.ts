// The palette's two searches for a search text: nothing while there is no
// office or no text; else loading at once, both requests 200 ms after the
// text last changed, and only the newest search's answer kept. A refused
// session sends the window to sign-in.

import { useLoad } from "../../lib/hooks";
import { searchPalette } from "../../lib/palette";

export const PALETTE_SEARCH_DELAY_MS = 200;

export function usePaletteSearch(orgId: string | null, text: string) {
  return useLoad(() => searchPalette(orgId ?? "", text), [orgId, text], {
    signIn: "on-401-or-403",
    delayMs: PALETTE_SEARCH_DELAY_MS,
    enabled: orgId !== null && text !== "",
  });
}
