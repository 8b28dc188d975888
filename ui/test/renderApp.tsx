// Renders the whole route table at an address over the fake shell, for tests
// that drive screens the way a person would.

import { render, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { routes } from "../router";

export function renderApp(path: string) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  const view = render(<RouterProvider router={router} />);
  /** The current address (pathname and query). */
  const location = () => router.state.location.pathname + router.state.location.search;
  /** Waits until the router rests at `pathname`. */
  const settledAt = (pathname: string) =>
    waitFor(
      () => {
        expect(router.state.initialized).toBe(true);
        expect(router.state.location.pathname).toBe(pathname);
        expect(router.state.navigation.state).toBe("idle");
      },
      // The first visit compiles the route modules, which is slow on a busy machine.
      { timeout: 4000 },
    );
  return { ...view, router, location, settledAt };
}
