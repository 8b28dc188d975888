// A person's initials in a round badge: the first letters of the first two
// words of the name, "?" when it has none.

import { initials } from "../newCase/ConstituentField";

export function Initials({ name, size = "sm" }: { name: string; size?: "sm" | "lg" }) {
  return (
    <span className={`initials initials-${size}`} aria-hidden="true">
      {initials(name)}
    </span>
  );
}
