// Every prompt the page shows, by kind: its look, its buttons in footer order (the primary one
// last), the button that has focus first, and what Escape or × does (what its Cancel does).
// Confirmations of destructive actions start on Cancel.

export const PROMPT_TITLE = 'PROFINET Scanner'

const CANCEL = { label: 'Cancel', action: 'cancel', look: 'cancel' }
const OK = { label: 'OK', action: 'close', look: 'primary' }

const KINDS = {
  // A failed scan or Set. Once a device was opened, the way on is back to its configuration.
  error: ({ deviceOpened = false } = {}) => ({
    look: 'error',
    buttons: [CANCEL, deviceOpened ? { label: 'Back to configuration', action: 'back', look: 'primary' } : OK],
    dismiss: 'cancel',
  }),
  success: () => ({ look: 'success', buttons: [{ label: 'OK', action: 'close', look: 'plain' }], dismiss: 'close' }),
  // A file that could not be saved: nothing to go back to.
  'save-failed': () => ({ look: 'error', buttons: [OK], dismiss: 'close' }),
  'confirm-reset': () => ({
    look: 'confirm',
    buttons: [
      { label: 'Cancel', action: 'back', look: 'cancel' },
      { label: 'Reset to factory settings', action: 'reset', look: 'destructive' },
    ],
    firstFocus: 'back',
    dismiss: 'back',
  }),
}

// The prompt of `kind` with `text`; `context` is what its buttons depend on.
export function makePrompt(kind, text, context = {}) {
  return { kind, title: PROMPT_TITLE, text, firstFocus: '', ...KINDS[kind](context) }
}

export const resetQuestion = (mac) =>
  `Reset ${mac} to factory settings? Its name of station and IP address will be erased. ` +
  'A device without ResetToFactory may reset all of its settings.'
