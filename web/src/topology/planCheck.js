// The plan's expected cables (columns "Port 1 neighbour" and "Port 2 neighbour", each
// "<station name>/<port name>") against the cables the devices reported.
import { nodeLabel, portName } from './links.js'

export const CABLE_STATES = ['matching', 'swapped', 'wrong', 'missing']
export const CABLE_LABELS = { matching: 'Matching', swapped: 'Swapped', wrong: 'Wrong', missing: 'Missing' }
// Where a link carries more than one state, the worst is drawn.
const SEVERITY = { matching: 0, missing: 1, swapped: 2, wrong: 3 }

const key = (value) => String(value ?? '').trim().toLowerCase()

// "<station name>/<port name>" → { station, port }, or null for a text of another form.
export function parseNeighbour(value) {
  const textValue = String(value ?? '').trim()
  const slash = textValue.indexOf('/')
  if (slash <= 0 || slash === textValue.length - 1) return null
  return { station: textValue.slice(0, slash).trim(), port: textValue.slice(slash + 1).trim() }
}

// The plan rows' expected cables: { line, where, station, port (number), neighbour } and a
// message for each neighbour text of another form. Rows without the columns give none.
export function plannedCables(rows) {
  const cables = []
  const messages = []
  for (const row of rows) {
    for (const [number, value] of [[1, row.port1], [2, row.port2]]) {
      if (value == null || String(value).trim() === '') continue
      const neighbour = parseNeighbour(value)
      if (neighbour) cables.push({ line: row.line, where: row.where, station: String(row.name ?? '').trim(), port: number, neighbour })
      else messages.push(`${row.where}: Port ${number} neighbour is not "<station name>/<port name>"`)
    }
  }
  return { cables, messages }
}

// A device's port of a plan's port number: the one at subslot 0x8000 + number, else the one
// named "port-00n".
function ownPort(node, number) {
  const bySubslot = node.ports.find((port) => port.subslot === 0x8000 + number)
  return String(bySubslot?.port_id ?? portName(number))
}

// Each planned cable with its state: matching (the port sees the planned neighbour port),
// swapped (the same two devices, other ports), wrong (the port sees another device) or
// missing (nothing there, or the device did not answer). `links` are the picture's links it
// concerns; `seen` what the port sees instead; `between` the two devices of a missing cable.
export function checkCables(cables, topology) {
  const byName = new Map()
  for (const node of topology.nodes.values()) if (node.name && !byName.has(key(node.name))) byName.set(key(node.name), node)
  const otherEnd = (link, nodeId) => (link.a.node === nodeId ? link.b : link.a)

  return cables.map((cable) => {
    const node = byName.get(key(cable.station))
    const port = node ? ownPort(node, cable.port) : portName(cable.port)
    const result = { ...cable, portName: port, state: 'missing', links: [], seen: [] }
    if (!node) return result
    const atPort = topology.links.filter(
      (link) => (link.a.node === node.id && key(link.a.port) === key(port)) || (link.b.node === node.id && key(link.b.port) === key(port)),
    )
    const ends = atPort.map((link) => ({ link, end: otherEnd(link, node.id) }))
    result.seen = ends.map(({ end }) => `${nodeLabel(topology.nodes.get(end.node))}/${end.port}`)
    const planned = byName.get(key(cable.neighbour.station))
    const matched = ends.find(({ end }) => end.node === planned?.id && key(end.port) === key(cable.neighbour.port))
    if (matched) return { ...result, state: 'matching', links: [matched.link.id] }
    const between = planned
      ? topology.links.filter((link) => new Set([link.a.node, link.b.node, node.id, planned.id]).size === 2 && link.a.node !== link.b.node)
      : []
    if (between.length > 0) return { ...result, state: 'swapped', links: between.map((link) => link.id) }
    if (ends.length > 0) return { ...result, state: 'wrong', links: ends.map(({ link }) => link.id) }
    // Drawn as a dotted line between the two devices where both are in the picture.
    return planned && planned !== node ? { ...result, between: [node.id, planned.id] } : result
  })
}

// Link id → the worst state of the planned cables that concern it.
export function linkMarks(checked) {
  const marks = new Map()
  for (const cable of checked) {
    for (const id of cable.links) {
      const before = marks.get(id)
      if (!before || SEVERITY[cable.state] > SEVERITY[before]) marks.set(id, cable.state)
    }
  }
  return marks
}
