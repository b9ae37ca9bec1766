import { ref } from 'vue'
import { commands } from '../bridge.js'
import { CONTROL_SUCCESS, RESET_DONE, RESET_FAILED } from '../verdicts.js'

const ROLE_NAMES = {
  'io-device': 'IO-Device',
  'io-controller': 'IO-Controller',
  'io-multidevice': 'IO-Multidevice',
  'pn-supervisor': 'PN-Supervisor',
}
const IP_ORIGINS = { none: 'Not set', manual: 'Set manually', dhcp: 'Set by DHCP' }
const NOT_REPORTED = 'Not reported'

export function hexId(value) {
  if (!Number.isInteger(value) || value < 0) return NOT_REPORTED
  return `0x${value.toString(16).toUpperCase().padStart(4, '0')}`
}

// The read-only lines the dialog shows for a get_device_details answer, in order.
export function describeDetails(details) {
  const roles = Array.isArray(details?.roles)
    ? details.roles.map((role) => ROLE_NAMES[role]).filter(Boolean)
    : []
  return [
    { label: 'Vendor ID', value: hexId(details?.vendor_id) },
    { label: 'Device ID', value: hexId(details?.device_id) },
    { label: 'Role', value: roles.length > 0 ? roles.join(', ') : NOT_REPORTED },
    { label: 'IP address', value: IP_ORIGINS[details?.ip_origin] ?? NOT_REPORTED },
  ]
}

// The details of one device and its reset (Flash LED: useFlashLed). `target` gives the interface and MAC
// at the moment of a call; `onReported` receives what the device reports after a reset.
// Answers that arrive after another device was opened are not shown in the dialog.
export function useDeviceDetails(target, onReported = () => {}) {
  const status = ref('idle') // 'loading', 'ready' or 'unavailable'
  const details = ref(null)
  const resetting = ref(false)
  const resetOutcome = ref('')
  let session = 0

  async function read(current) {
    status.value = 'loading'
    try {
      const answer = await commands.getDeviceDetails(target())
      if (current !== session) return null
      details.value = answer
      status.value = 'ready'
      return answer
    } catch {
      if (current === session) status.value = 'unavailable'
      return null
    }
  }

  // A fresh start for the device now chosen: its details are read anew.
  function open() {
    session += 1
    resetting.value = false
    details.value = null
    resetOutcome.value = ''
    return read(session)
  }

  // What a reset device reports reaches its row even when another device was opened meanwhile;
  // the dialog shows it only while it still shows that device.
  async function reset() {
    const current = session
    const where = target()
    resetting.value = true
    resetOutcome.value = ''
    let outcome
    let succeeded = false
    try {
      const verdict = await commands.resetToFactory(where)
      succeeded = verdict === CONTROL_SUCCESS
      outcome = succeeded ? RESET_DONE : String(verdict)
    } catch {
      outcome = RESET_FAILED
    } finally {
      if (current === session) resetting.value = false
    }
    if (current === session) resetOutcome.value = outcome
    if (!succeeded) return
    if (current === session) status.value = 'loading'
    let reported = null
    try {
      reported = await commands.getDeviceDetails(where)
    } catch {
      if (current === session) status.value = 'unavailable'
      return
    }
    if (current === session) {
      details.value = reported
      status.value = 'ready'
    }
    onReported(reported)
  }

  return { status, details, resetting, resetOutcome, open, reset }
}
