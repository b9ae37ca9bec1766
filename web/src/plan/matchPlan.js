// Pairs checked plan rows with scanned devices: by MAC address where the row gives one,
// otherwise by the engineer's assignment. Each pair's fields are compared to show what a
// Set would change.
import { quoted } from './parsePlan.js'
import { ipv4Canonical, isIPv4 } from './rules.js'

export const PLAN_FIELDS = [
  { key: 'name', label: 'Name', device: 'nameofstation' },
  { key: 'ip', label: 'IP address', device: 'ip' },
  { key: 'netmask', label: 'Netmask', device: 'netmask' },
  { key: 'gateway', label: 'Gateway', device: 'gateway' },
]

const addressText = (text) => (isIPv4(text) ? ipv4Canonical(text) : String(text))

// What the device reports now beside what the plan asks for, field by field.
export function compareFields(row, device) {
  const [ip, netmask, gateway] = row.address ?? [row.ip, row.netmask, row.gateway]
  const planned = { name: row.sendName ?? row.name, ip, netmask, gateway }
  return PLAN_FIELDS.map(({ key, label, device: field }) => {
    const before = device ? String(device[field] ?? '') : ''
    const after = planned[key]
    const changed = device ? (key === 'name' ? before !== after : addressText(before) !== after) : false
    return { key, label, before, after, changed }
  })
}

function entryState(row, device, fields) {
  if (row.errors.length > 0) return 'invalid'
  if (!device) return row.mac ? 'unmatched' : 'unassigned'
  return fields.some((field) => field.changed) ? 'changed' : 'unchanged'
}

// One entry per plan row, in plan order, and the scanned devices no row is paired with.
// `assignments` maps a row's line to the MAC address of the device chosen for it.
export function matchPlan(rows, devices, assignments = {}) {
  const byMac = new Map()
  for (const device of devices) {
    const mac = String(device.mac).toLowerCase()
    if (!byMac.has(mac)) byMac.set(mac, device)
  }
  const taken = new Set(rows.filter((row) => row.mac && byMac.has(row.mac)).map((row) => row.mac))
  const entries = rows.map((row) => {
    let device = null
    let how = null
    if (row.mac) {
      device = byMac.get(row.mac) ?? null
      how = device ? 'mac' : null
    } else {
      const chosen = String(assignments[row.line] ?? '').toLowerCase()
      if (chosen && byMac.has(chosen) && !taken.has(chosen)) {
        taken.add(chosen)
        device = byMac.get(chosen)
        how = 'assigned'
      }
    }
    const fields = compareFields(row, device)
    return { row, device, how, fields, state: entryState(row, device, fields) }
  })
  const spareDevices = [...byMac.entries()].filter(([mac]) => !taken.has(mac)).map(([, device]) => device)
  return { entries, spareDevices }
}

// Names and IP addresses the plan would give a device while a scanned device outside the plan
// (which the plan does not change) already holds them: the run would make a duplicate. One
// warning per field, naming that device's MAC address.
export function outsideDuplicates(entries, spareDevices) {
  const holders = { name: new Map(), ip: new Map() }
  for (const device of spareDevices) {
    const name = String(device.nameofstation ?? '').toLowerCase()
    if (name) holders.name.set(name, [...(holders.name.get(name) ?? []), device.mac])
    const ip = addressText(device.ip ?? '')
    if (isIPv4(ip) && ip !== '0.0.0.0') holders.ip.set(ip, [...(holders.ip.get(ip) ?? []), device.mac])
  }
  const messages = []
  for (const entry of entries) {
    if (entry.state !== 'changed') continue
    for (const field of entry.fields) {
      const held = field.changed && holders[field.key]?.get(field.key === 'name' ? field.after.toLowerCase() : field.after)
      if (!held) continue
      const label = field.key === 'name' ? 'name' : 'IP address'
      messages.push({
        level: 'warning',
        line: entry.row.line,
        text: `${entry.row.where}: the ${label} ${quoted(field.after)} is already held by ${held.join(', ')}, a scanned device outside the plan; applying would make a duplicate`,
      })
    }
  }
  return messages
}

export function countStates(entries) {
  const counts = { changed: 0, unchanged: 0, unmatched: 0, unassigned: 0, invalid: 0 }
  for (const entry of entries) counts[entry.state] += 1
  return counts
}

// The combined Set that applies a matched entry, as the apply runner takes it.
export function planJob(entry) {
  const [name, ip, netmask, gateway] = entry.fields.map((field) => field.after)
  return { key: entry.row.line, mac: entry.device.mac, name, ip, netmask, gateway }
}
