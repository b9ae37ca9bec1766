// Which listed devices share a name or an IP address with another device. A device listed
// twice (the same MAC) is not its own duplicate; an empty name and the address 0.0.0.0 (or
// none) are held by every fresh device and are never duplicates.

export const DUPLICATE_FIELDS = ['nameofstation', 'ip']

const IGNORED = { nameofstation: new Set(['']), ip: new Set(['', '0.0.0.0']) }
const LABELS = { nameofstation: 'Name', ip: 'IP address' }

// { nameofstation: Map(value → [MAC, ...]), ip: ... } with the MACs in list order, each once.
export function findDuplicates(devices) {
  const result = {}
  for (const field of DUPLICATE_FIELDS) {
    const holders = new Map()
    for (const device of devices) {
      const value = device[field] == null ? '' : String(device[field])
      if (IGNORED[field].has(value)) continue
      const macs = holders.get(value) ?? []
      if (!macs.includes(device.mac)) macs.push(device.mac)
      holders.set(value, macs)
    }
    result[field] = new Map([...holders].filter(([, macs]) => macs.length > 1))
  }
  return result
}

// The MACs of the other devices holding this device's value of `field`.
export function otherHolders(duplicates, device, field) {
  const macs = duplicates?.[field]?.get(device[field] == null ? '' : String(device[field]))
  return macs ? macs.filter((mac) => mac !== device.mac) : []
}

export function duplicateText(field, macs) {
  return `${LABELS[field]} also used by ${macs.join(', ')}`
}
