import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

// Placeholder boot until the route table lands: proves the bundle loads and can reach the shell.
function Boot() {
  return <main aria-label="Pellam">Pellam</main>;
}

const root = document.getElementById("root");
if (root) createRoot(root).render(<StrictMode><Boot /></StrictMode>);
