// The route table. Every screen is a route module in routes/, loaded when its
// address is first visited; the table itself, with the document titles, is
// known from the start. A screen may set a more precise title of its own.
// The two modules of the first navigation, "/" and the sign-in screen (a few
// kilobytes), come with the entry instead: fetched on demand they cost two
// more round trips to the bundle, one after the other, before any screen.

import { createBrowserRouter, type RouteObject } from "react-router";
import { RootError, RootLayout, RootLoading } from "./components/Root";
import * as home from "./routes/home";
import * as login from "./routes/login";

export const routes: RouteObject[] = [
  {
    id: "root",
    path: "/",
    Component: RootLayout,
    HydrateFallback: RootLoading,
    ErrorBoundary: RootError,
    children: [
      {
        id: "routes/home",
        index: true,
        loader: home.loader,
        Component: home.Component,
        ErrorBoundary: home.ErrorBoundary,
      },
      {
        id: "routes/login",
        path: "login",
        handle: { title: "Sign in — Pellam CRM" },
        loader: login.loader,
        Component: login.Component,
        ErrorBoundary: login.ErrorBoundary,
      },
      {
        id: "routes/forgot-password",
        path: "forgot-password",
        handle: { title: "Reset password — Pellam CRM" },
        lazy: () => import("./routes/forgot-password"),
      },
      {
        id: "routes/dashboard",
        path: "dashboard",
        lazy: () => import("./routes/dashboard"),
        children: [
          {
            id: "routes/dashboard.home",
            index: true,
            handle: { title: "Cases — Pellam" },
            lazy: () => import("./routes/dashboard.home"),
          },
          {
            id: "routes/dashboard.overview",
            path: "overview",
            handle: { title: "Dashboard — Pellam" },
            lazy: () => import("./routes/dashboard.overview"),
          },
          {
            id: "routes/cases",
            path: "cases",
            lazy: () => import("./routes/cases"),
            children: [
              {
                id: "routes/cases.list",
                index: true,
                handle: { title: "Cases — Pellam CRM" },
                lazy: () => import("./routes/cases.list"),
              },
              {
                id: "routes/cases.detail",
                path: ":caseId",
                lazy: () => import("./routes/cases.detail"),
              },
            ],
          },
          {
            id: "routes/constituents",
            path: "constituents",
            handle: { title: "Constituents — Pellam" },
            lazy: () => import("./routes/constituents"),
            children: [
              {
                id: "routes/constituents.index",
                index: true,
                lazy: () => import("./routes/constituents.index"),
              },
              {
                id: "routes/constituents.detail",
                path: ":constituentId",
                handle: { title: "Constituent — Pellam" },
                lazy: () => import("./routes/constituents.detail"),
              },
            ],
          },
          {
            id: "routes/contacts",
            path: "contacts",
            // A screen without a document title is nameless to assistive technology.
            handle: { title: "Contacts — Pellam" },
            lazy: () => import("./routes/contacts"),
            children: [
              {
                id: "routes/contacts.index",
                index: true,
                lazy: () => import("./routes/contacts.index"),
              },
              {
                id: "routes/contacts.detail",
                path: ":contactId",
                lazy: () => import("./routes/contacts.detail"),
              },
            ],
          },
          {
            id: "routes/templates",
            path: "templates",
            handle: { title: "Reply templates — Pellam" },
            lazy: () => import("./routes/templates"),
          },
          {
            id: "routes/appointments",
            path: "appointments",
            handle: { title: "Appointments — Pellam" },
            lazy: () => import("./routes/appointments"),
          },
          { id: "routes/labels", path: "settings/labels", lazy: () => import("./routes/labels") },
        ],
      },
    ],
  },
];

export function createAppRouter() {
  return createBrowserRouter(routes);
}
