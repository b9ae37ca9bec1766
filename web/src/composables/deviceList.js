// The scanned device list is replaced whole, never changed in place: a new list where the first
// record with each given MAC address has the given fields replaced.

// `updates`: [{ mac, fields }]. Devices not in the list are passed over.
export function replaceDeviceFields(devices, updates) {
  let next = devices
  for (const { mac, fields } of updates) {
    const index = next.findIndex((device) => device.mac === mac)
    if (index === -1) continue
    if (next === devices) next = devices.slice()
    next[index] = { ...next[index], ...fields }
  }
  return next
}
