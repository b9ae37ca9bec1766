// The checks the engine applies before a combined Set, so that a plan row the page accepts
// is one the engine sends, and the comparisons made on address values.

const NAME_PATTERN = /^[a-z][a-zA-Z0-9\-.]*$/
const IPV4_PATTERN =
  /^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$/
const MAC_PATTERN = /^[0-9a-f]{2}([:-])[0-9a-f]{2}(?:\1[0-9a-f]{2}){4}$/i
// Unicode White_Space, the set the engine trims.
const WHITE_SPACE = '[\\u0009-\\u000d\\u0020\\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]'
const SURROUNDING_SPACE = new RegExp(`^${WHITE_SPACE}+|${WHITE_SPACE}+$`, 'g')

// The name as the engine sends it (leading NULs removed, white space trimmed, lower case), or
// null when the engine would refuse it.
export function stationName(text) {
  const trimmed = String(text).replace(/^\u0000+/, '').replace(SURROUNDING_SPACE, '')
  return NAME_PATTERN.test(trimmed) ? trimmed.toLowerCase() : null
}

// Exactly as written: no trimming, leading zeros allowed.
export const isIPv4 = (text) => IPV4_PATTERN.test(String(text))

// The 32-bit value of a text that passed isIPv4.
export const ipv4Value = (text) =>
  text.split('.').reduce((value, part) => value * 256 + Number.parseInt(part, 10), 0)

// The address in its usual form (192.168.001.010 → 192.168.1.10), as devices report it.
export const ipv4Canonical = (text) => text.split('.').map((part) => Number.parseInt(part, 10)).join('.')

export function gatewayInSubnet(ip, netmask, gateway) {
  const mask = ipv4Value(netmask)
  const gw = ipv4Value(gateway)
  if (gw === 0) return true
  // Unsigned 32-bit arithmetic: the values reach 2^32 - 1.
  return ((ipv4Value(ip) & mask) >>> 0) === ((gw & mask) >>> 0)
}

// A MAC address in the form the scan gives (lower case, colons), or null.
export function macAddress(text) {
  const bare = trimmed(text)
  return MAC_PATTERN.test(bare) ? bare.toLowerCase().replaceAll('-', ':') : null
}

// The text without the white space around it.
export const trimmed = (text) => String(text).replace(SURROUNDING_SPACE, '')

export const isBlank = (text) => trimmed(text) === ''
