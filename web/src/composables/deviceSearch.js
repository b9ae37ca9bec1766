export const DEVICE_FIELDS = ['mac', 'nameofstation', 'ip', 'netmask', 'gateway', 'family']

const text = (value) => (value == null ? '' : String(value))

// A device matches when one of its six fields contains the search text, both in
// lower case. No trimming, no splitting: a space is an ordinary character.
export function searchDevices(devices, searchText) {
  const needle = text(searchText).toLowerCase()
  if (needle === '') return devices
  return devices.filter((device) =>
    DEVICE_FIELDS.some((field) => text(device[field]).toLowerCase().includes(needle)),
  )
}
