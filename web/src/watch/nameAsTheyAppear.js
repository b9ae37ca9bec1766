// "Name as they appear": which plan row a device that has just appeared gets. Only a device
// without a name of station gets one. A device whose MAC address is in the plan gets that row;
// any other takes the first row without a MAC address that no device holds yet, in the plan's
// order (the order the engineer plugs the devices in). A device keeps the row it was given, so
// one whose Set did not take, and that appears again without a name, is given the same row.
import { compareFields } from '../plan/matchPlan.js'

const lower = (value) => String(value ?? '').toLowerCase()

// `rows`: the checked plan's rows; `given`: Map of MAC address (lower case) to the line of the
// row it was given. The row, or null.
export function pickPlanRow(rows, given, device) {
  if (String(device.nameofstation ?? '') !== '') return null
  const mac = lower(device.mac)
  if (given.has(mac)) return rows.find((row) => row.line === given.get(mac)) ?? null
  const own = rows.find((row) => row.mac && lower(row.mac) === mac)
  if (own) return own
  const taken = new Set(given.values())
  return rows.find((row) => !row.mac && !taken.has(row.line)) ?? null
}

// The plan's combined Set of the row for the device.
export function planSet(row, device) {
  const [name, ip, netmask, gateway] = compareFields(row, device).map((field) => field.after)
  return { mac: String(device.mac), name, ip, netmask, gateway }
}
