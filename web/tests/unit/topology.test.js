import { describe, expect, it } from 'vitest'
import { parsePlan } from '../../src/plan/parsePlan.js'
import { buildTopology, peerPortName } from '../../src/topology/links.js'
import { checkCables, linkMarks, plannedCables } from '../../src/topology/planCheck.js'
import { escapeXml, linksCsv, topologySvg } from '../../src/topology/topologyExport.js'

const device = (n, extra = {}) => ({ mac: `02:00:00:00:00:0${n}`, nameofstation: `io-${n}`, ip: `10.0.0.${n}`, ...extra })
const port = (n, ...peers) => ({ subslot: 0x8000 + n, port_id: `port-00${n}`, peers })
const peer = (station, n, mac = '00:00:00:00:00:00') => ({ port_id: `port-00${n}`, chassis_id: station, mac })
const ready = (...ports) => ({ status: 'ready', ports, reason: '' })

// io-1 port-002 ↔ io-2 port-001 ↔ ... : the reads of a line of `count`, each cable reported by both ends.
function line(count) {
  const devices = Array.from({ length: count }, (_, i) => device(i + 1))
  const reads = new Map(
    devices.map((d, i) => [
      d.mac,
      ready(port(1, ...(i > 0 ? [peer(`io-${i}`, 2)] : [])), port(2, ...(i < count - 1 ? [peer(`io-${i + 2}`, 1)] : []))),
    ]),
  )
  return { devices, reads }
}
const ends = (topology) =>
  topology.links.map((link) => [
    `${topology.nodes.get(link.a.node).name}/${link.a.port}`,
    `${topology.nodes.get(link.b.node).name}/${link.b.port}`,
    link.both,
  ])

describe('buildTopology: cables from both ends', () => {
  it('a cable both ends report is one link; one only one end reports is one-sided', () => {
    const { devices, reads } = line(3)
    // io-3 forgets io-2: the io-2 → io-3 cable is then seen from one end.
    reads.set(devices[2].mac, ready(port(1), port(2)))
    const topology = buildTopology(devices, reads)
    expect(ends(topology)).toEqual([
      ['io-1/port-002', 'io-2/port-001', true],
      ['io-2/port-002', 'io-3/port-001', false],
    ])
    expect([...topology.nodes.values()].map((node) => node.portNames)).toEqual([
      ['port-001', 'port-002'],
      ['port-001', 'port-002'],
      ['port-001', 'port-002'],
    ])
  })

  it('neighbours outside the scan are grey nodes, one per station name; matched by MAC without a name', () => {
    const devices = [device(1), device(2, { nameofstation: '' })]
    const reads = new Map([
      [devices[0].mac, ready(port(1, peer('PLC', 3), peer('', 1, devices[1].mac)), port(2, peer('plc', 4)))],
      [devices[1].mac, { status: 'failed', ports: [], reason: 'Read topology failed: No response received' }],
    ])
    const topology = buildTopology(devices, reads)
    const kinds = [...topology.nodes.values()].map((node) => [node.kind, node.name || node.mac])
    expect(kinds).toEqual([
      ['device', 'io-1'],
      ['outside', 'PLC'],
      ['device', devices[1].mac],
    ])
    expect(ends(topology).map(([, , both]) => both)).toEqual([false, false, false])
    expect(topology.unread.map(({ node, reason }) => [node.mac, reason])).toEqual([
      [devices[1].mac, 'Read topology failed: No response received'],
    ])
  })

  it('lists devices without address, failed and not read; older "port.station" peer names are reduced', () => {
    const devices = [device(1, { ip: '' }), device(2, { ip: '0.0.0.0' }), device(3)]
    expect(buildTopology(devices, new Map()).unread.map(({ reason }) => reason)).toEqual(['No IP address', 'No IP address', 'Not read'])
    expect(peerPortName('port-001.io-7', 'io-7')).toBe('port-001')
    expect(peerPortName('port-001.IO-7', 'io-7')).toBe('port-001')
    expect(peerPortName('port-001', 'io-7')).toBe('port-001')
    expect(peerPortName('.io-7', 'io-7')).toBe('.io-7')
  })
})

describe('plan check', () => {
  const planRows = (rows) => rows.map(([name, port1, port2], i) => ({ line: i + 2, where: `Line ${i + 2}`, name, port1, port2 }))
  const { devices, reads } = line(4)
  const topology = buildTopology(devices, reads)

  it.each([
    ['as cabled', ['io-2', 'io-1/port-002', ''], 'matching', ['io-1/port-002']],
    ['the same two devices, other ports', ['io-2', 'io-1/port-001', ''], 'swapped', ['io-1/port-002']],
    ['the same two devices, where the other port is the one cabled', ['io-2', 'io-3/port-001', ''], 'swapped', ['io-1/port-002']],
    ['another device on the port', ['io-2', 'io-4/port-001', ''], 'wrong', ['io-1/port-002']],
    ['nothing on the port', ['io-1', 'io-4/port-002', ''], 'missing', []],
    ['a device not in the scan', ['io-9', 'io-1/port-002', ''], 'missing', []],
    ['names in another case', ['IO-2', 'Io-1/PORT-002', ''], 'matching', ['io-1/port-002']],
  ])('%s: %s', (_, row, state, seen) => {
    const [checked] = checkCables(plannedCables(planRows([row])).cables, topology)
    expect(checked.state).toBe(state)
    expect(checked.seen).toEqual(seen)
  })

  it('a link takes the worst state; a missing cable between two drawn devices is drawn; bad texts are named', () => {
    const { cables, messages } = plannedCables(planRows([['io-1', '', 'io-2/port-001'], ['io-2', 'io-1/port-001', 'nobody'], ['io-3', 'io-1/port-001', '/x']]))
    expect(messages).toEqual([
      'Line 3: Port 2 neighbour is not "<station name>/<port name>"',
      'Line 4: Port 2 neighbour is not "<station name>/<port name>"',
    ])
    const checked = checkCables(cables, topology)
    expect(checked.map((cable) => cable.state)).toEqual(['matching', 'swapped', 'wrong'])
    expect([...linkMarks(checked).values()]).toEqual(['swapped', 'wrong'])
    const missing = checkCables(plannedCables(planRows([['io-1', 'io-4/port-001', '']])).cables, topology)
    expect(missing[0].between).toEqual([`device:${devices[0].mac}`, `device:${devices[3].mac}`])
  })

  it('plan files without the neighbour columns load as before; with them rows carry the texts', () => {
    const plain = parsePlan('Name;IP address;Netmask;Gateway\r\nio-1;10.0.0.1;255.0.0.0;0.0.0.0\r\n')
    expect(plain.rows).toEqual([{ line: 2, where: 'Line 2', mac: '', name: 'io-1', ip: '10.0.0.1', netmask: '255.0.0.0', gateway: '0.0.0.0' }])
    const withPorts = parsePlan('Port 2 neighbour;Name;IP address;Netmask;Gateway;PORT 1 NEIGHBOUR\nio-2/port-001;io-1;10.0.0.1;255.0.0.0;0.0.0.0;\n')
    expect(withPorts.rows[0]).toMatchObject({ name: 'io-1', port1: '', port2: 'io-2/port-001' })
    expect(parsePlan('Name;IP address;Netmask;Gateway;Port 1 neighbour;port 1 neighbour\n').error).toBe(
      'Line 1: the column "Port 1 neighbour" appears twice',
    )
  })
})

describe('exports', () => {
  it('escapes markup and replaces characters XML does not allow', () => {
    expect(escapeXml('<a href="x">&\'</a>')).toBe('&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;')
    expect(escapeXml('a\u0000b\u001bc\ud800d\uffff\u202e\u{1F600}\t\n')).toBe('a\uFFFDb\uFFFDc\uFFFDd\uFFFD\u202e\u{1F600}\t\n')
  })

  it('the SVG parses as XML with every name as text', () => {
    const hostile = '</text><script>x</script>\u0007'
    const picture = {
      width: 300,
      height: 100,
      nodes: [{ id: 'a', kind: 'device', label: hostile, x: 0, y: 0, width: 176, height: 64, ports: [{ name: '"p"', x: 172, y: 20, labelX: 168, labelY: 36, anchor: 'end' }] }],
      links: [{ id: 'l', dashed: true, points: '0,0 10,10' }],
    }
    const svg = topologySvg(picture)
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml')
    expect(doc.querySelector('parsererror')).toBeNull()
    expect(doc.querySelector('title').textContent).toBe('</text><script>x</script>\uFFFD')
    expect(doc.querySelectorAll('script')).toHaveLength(0)
    expect(doc.querySelector('polyline').getAttribute('stroke-dasharray')).toBe('6 4')
  })

  it('the links CSV guards formulas in every text', () => {
    const devices = [device(1, { nameofstation: '=SUM(A1)' }), device(2, { nameofstation: '+cmd' })]
    const reads = new Map([
      [devices[0].mac, ready(port(1, peer('+cmd', 1, '02:00:00:00:00:02')))],
      [devices[1].mac, ready(port(1, { port_id: '-1', chassis_id: '@x', mac: '02:00:00:00:00:09' }))],
    ])
    const lines = linksCsv(buildTopology(devices, reads)).replace(/^\uFEFF/, '').split('\r\n')
    expect(lines).toEqual([
      'Station,Port,Neighbour,Neighbour port,Neighbour MAC address,Reported by',
      `"'=SUM(A1)",port-001,"'+cmd",port-001,02:00:00:00:00:02,One end`,
      `"'+cmd",port-001,"'@x","'-1",02:00:00:00:00:09,One end`,
      '',
    ])
  })
})
