// The command verdicts the page tells apart, and the texts it shows for them. Plain JavaScript,
// so that the plan modules use them under Node as well.

// The combined Set's verdict when the device confirmed.
export const SET_SUCCESS = 'Set successful'
// What the page shows when a Set command itself fails (its time limit, the native side).
export const SET_REJECTED = 'Failed to save device configuration'
// A Control block's verdict (Signal, the resets) when the device did it.
export const CONTROL_SUCCESS = 'Code 00: Set successful'

export const flashOutcome = (verdict) => (verdict === CONTROL_SUCCESS ? 'The LED is flashing' : String(verdict))
export const FLASH_FAILED = 'Flash LED failed'
export const RESET_DONE = 'Reset to factory settings done'
export const RESET_FAILED = 'Reset to factory settings failed'
