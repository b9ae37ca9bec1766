// Checks a parsed plan row by row with the engine's rules, then as a whole: a name, an IP
// address or a MAC address planned twice is an error; a gateway outside its row's subnet is a
// warning. Errors keep the plan from being applied; warnings do not.
import { quoted } from './parsePlan.js'
import { gatewayInSubnet, ipv4Canonical, isBlank, isIPv4, macAddress, stationName, trimmed } from './rules.js'

const ADDRESS_FIELDS = [
  ['ip', 'IP address'],
  ['netmask', 'netmask'],
  ['gateway', 'gateway'],
]

function checkRow(parsed) {
  // Spreadsheets leave blanks around cells: an address is taken without them.
  const row = { ...parsed }
  for (const [field] of ADDRESS_FIELDS) row[field] = trimmed(parsed[field])
  const errors = []
  const warnings = []
  const mac = isBlank(row.mac) ? '' : macAddress(row.mac)
  if (mac === null) errors.push(`the MAC address ${quoted(row.mac)} is not a MAC address`)
  const name = stationName(row.name)
  if (name === null) {
    errors.push(
      isBlank(row.name)
        ? 'the name is empty'
        : `the name ${quoted(row.name)} is not a valid name of station (a lower-case letter first, then letters, digits, "-" and ".")`,
    )
  }
  for (const [field, label] of ADDRESS_FIELDS) {
    if (!isIPv4(row[field])) errors.push(`the ${label} ${quoted(parsed[field])} is not an IPv4 address`)
  }
  const addressesValid = ADDRESS_FIELDS.every(([field]) => isIPv4(row[field]))
  if (addressesValid && !gatewayInSubnet(row.ip, row.netmask, row.gateway)) {
    warnings.push(`the gateway ${row.gateway} is outside the subnet of ${row.ip}/${row.netmask}`)
  }
  return {
    ...row,
    mac: mac ?? '',
    sendName: name,
    address: addressesValid ? ADDRESS_FIELDS.map(([field]) => ipv4Canonical(row[field])) : null,
    errors,
    warnings,
  }
}

// Marks every row whose key is already held by an earlier row.
function markDuplicates(rows, label, keyOf) {
  const first = new Map()
  for (const row of rows) {
    const key = keyOf(row)
    if (key === null) continue
    const earlier = first.get(key)
    if (earlier) row.errors.push(`the ${label} ${quoted(key)} is also planned on ${earlier.where.toLowerCase()}`)
    else first.set(key, row)
  }
}

// The checked rows, each with its errors and warnings, and every message in row order.
export function checkPlan(parsedRows) {
  const rows = parsedRows.map(checkRow)
  markDuplicates(rows, 'name', (row) => row.sendName)
  // 0.0.0.0 clears an address: several devices may be planned without one.
  markDuplicates(rows, 'IP address', (row) => (row.address && row.address[0] !== '0.0.0.0' ? row.address[0] : null))
  markDuplicates(rows, 'MAC address', (row) => row.mac || null)
  const messages = rows.flatMap((row) => [
    ...row.errors.map((text) => ({ level: 'error', line: row.line, text: `${row.where}: ${text}` })),
    ...row.warnings.map((text) => ({ level: 'warning', line: row.line, text: `${row.where}: ${text}` })),
  ])
  return {
    rows,
    messages,
    errorCount: messages.filter((message) => message.level === 'error').length,
    warningCount: messages.filter((message) => message.level === 'warning').length,
  }
}
