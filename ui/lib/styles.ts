// Class names of the three form presets every screen shares (defined in the
// base stylesheet): a text field, a primary button and an outlined secondary
// button, both buttons dimmed when disabled.

export const fieldClass = "field-input";
export const primaryButtonClass = "btn-primary";
export const secondaryButtonClass = "btn-secondary";
