// The line's cabling from what each device's ports learned from their neighbours (the answers of
// read_topology): the devices and neighbours to draw and the cables between their ports. A cable
// both ends report is one link; one only one end reports stays one-sided.

const text = (value) => (value == null ? '' : String(value))
const key = (value) => text(value).toLowerCase()

export const NO_ADDRESS = 'No IP address'
export const NOT_READ = 'Not read'

// Older stacks name a neighbour's port "port-001.station": the port name is what comes before
// the station name.
export function peerPortName(portId, chassisId) {
  const port = text(portId)
  const suffix = `.${key(chassisId)}`
  return chassisId && port.length > suffix.length && port.toLowerCase().endsWith(suffix)
    ? port.slice(0, -suffix.length)
    : port
}

// The port name drawn for a port number of the plan: "port-001" for 1.
export const portName = (number) => `port-${String(number).padStart(3, '0')}`

// `devices`: the listed devices; `reads`: MAC address → { status: 'loading' | 'ready' | 'failed',
// ports, reason }. Gives { nodes, links, unread }: nodes by id (scanned devices that answered or
// that a neighbour names, and grey neighbours outside the scan), links with both endpoints
// { node, port } (`a` always one that reported it), and the devices without an answer with why.
export function buildTopology(devices, reads) {
  const nodes = new Map()
  const byName = new Map()
  const byMac = new Map()
  const scanned = []
  for (const device of devices) {
    const read = reads.get(device.mac)
    const node = {
      id: `device:${device.mac}`,
      kind: 'device',
      name: text(device.nameofstation),
      mac: text(device.mac),
      ip: text(device.ip),
      read: read?.status === 'ready',
      ports: read?.status === 'ready' && Array.isArray(read.ports) ? read.ports : [],
      portNames: [],
    }
    scanned.push(node)
    if (node.name && !byName.has(key(node.name))) byName.set(key(node.name), node)
    if (!byMac.has(key(node.mac))) byMac.set(key(node.mac), node)
  }

  const addPort = (node, port) => {
    if (!node.portNames.includes(port)) node.portNames.push(port)
  }
  const include = (node) => {
    if (!nodes.has(node.id)) nodes.set(node.id, node)
    return node
  }
  // The node a neighbour names: a scanned device by station name, else by MAC address, else
  // a grey box of its own.
  function neighbour(peer, from, fromPort) {
    const found = byName.get(key(peer.chassis_id)) ?? byMac.get(key(peer.mac))
    if (found) return include(found)
    const name = text(peer.chassis_id)
    const mac = key(peer.mac)
    const id = name ? `outside:${key(name)}` : mac && !/^[0:]*$/.test(mac) ? `outside:${mac}` : `outside:${from.id}/${fromPort}`
    return include(nodes.get(id) ?? { id, kind: 'outside', name, mac: text(peer.mac), ip: '', read: false, ports: [], portNames: [] })
  }

  const links = new Map()
  for (const node of scanned.filter((each) => each.read)) {
    include(node)
    for (const port of node.ports) {
      const own = text(port.port_id)
      addPort(node, own)
      for (const peer of Array.isArray(port.peers) ? port.peers : []) {
        const other = neighbour(peer, node, own)
        const otherPort = peerPortName(peer.port_id, peer.chassis_id)
        addPort(other, otherPort)
        const ends = [`${node.id}\n${key(own)}`, `${other.id}\n${key(otherPort)}`].sort()
        const id = ends.join('\n')
        let link = links.get(id)
        if (!link) {
          link = { id, a: { node: node.id, port: own }, b: { node: other.id, port: otherPort }, mac: text(peer.mac), reporters: new Set() }
          links.set(id, link)
        }
        link.reporters.add(node.id)
      }
    }
  }
  for (const link of links.values()) link.both = link.reporters.size === 2 || link.a.node === link.b.node

  const unread = []
  for (const node of scanned) {
    const read = reads.get(node.mac)
    if (!node.ip || node.ip === '0.0.0.0') unread.push({ node, reason: NO_ADDRESS })
    else if (read?.status === 'failed') unread.push({ node, reason: text(read.reason) })
    else if (!read) unread.push({ node, reason: NOT_READ })
  }
  return { nodes, links: [...links.values()], unread }
}

// What a node is called in the picture and the lists: its station name, or its MAC address.
export const nodeLabel = (node) => node.name || node.mac || '?'
