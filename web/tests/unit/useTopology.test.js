import { describe, expect, it } from 'vitest'
import { useTopology } from '../../src/composables/useTopology.js'

const device = (n, ip = `10.0.0.${n}`) => ({ mac: `02:00:00:00:00:${String(n).padStart(2, '0')}`, nameofstation: `io-${n}`, ip })
const tick = () => new Promise((done) => setTimeout(done, 0))

// A read_topology whose answers the test gives one by one, and a layout runner that lays every
// node at the origin (or fails).
function harness(devices, { layoutFails = false } = {}) {
  const pending = []
  let most = 0
  const read = ({ iface, ip }) =>
    new Promise((resolve, reject) => {
      pending.push({ iface, ip, resolve, reject })
      most = Math.max(most, pending.length)
    })
  const runner = {
    warm: () => Promise.resolve(),
    layout: async (graph) => {
      if (layoutFails) throw new Error('no room')
      return { width: 10, height: 10, children: graph.children.map((child) => ({ ...child, x: 0, y: 0 })), edges: [] }
    },
    dispose: () => {},
  }
  const state = useTopology({ devices: () => devices, iface: () => 'eth1', read, runner })
  return { state, pending, most: () => most }
}

describe('useTopology', () => {
  it('reads every device with an address, at most eight at a time; answers and refusals are kept; then draws', async () => {
    const devices = [...Array.from({ length: 11 }, (_, i) => device(i + 1)), device(12, '')]
    const { state, pending, most } = harness(devices)
    const finished = state.readAll()
    await tick()
    expect([pending.length, state.total.value, state.running.value]).toEqual([8, 11, true])
    expect(pending[0]).toMatchObject({ iface: 'eth1', ip: '10.0.0.1' })
    while (pending.length > 0) {
      const call = pending.shift()
      if (call.ip === '10.0.0.2') call.reject(new Error(JSON.stringify('Read topology failed: No response received')))
      else call.resolve({ ports: [{ subslot: 0x8001, port_id: 'port-001', peers: [] }] })
      await tick()
    }
    await finished
    expect(most()).toBe(8)
    expect([state.done.value, state.running.value, state.laying.value]).toEqual([11, false, false])
    expect(state.picture.value.nodes).toHaveLength(10)
    expect(state.topology.value.unread.map(({ node, reason }) => [node.name, reason])).toEqual([
      ['io-2', 'Read topology failed: No response received'],
      ['io-12', 'No IP address'],
    ])
  })

  it('Cancel starts no new read; the reads in flight finish and are drawn; a failed layout says so', async () => {
    const devices = Array.from({ length: 10 }, (_, i) => device(i + 1))
    const { state, pending } = harness(devices, { layoutFails: true })
    const finished = state.readAll()
    await tick()
    state.cancel()
    for (const call of pending.splice(0)) call.resolve({ ports: [] })
    await finished
    expect(state.done.value).toBe(8)
    expect(state.topology.value.unread.map(({ reason }) => reason)).toEqual(['Not read', 'Not read'])
    expect(state.picture.value).toBeNull()
    expect(state.layoutError.value).toBe('The picture could not be drawn: no room')
  })
})
