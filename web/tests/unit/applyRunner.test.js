import { describe, expect, it } from 'vitest'
import { createApplyRunner, SET_REJECTED } from '../../src/plan/applyRunner.js'
import { createCallSlots } from '../../src/plan/callSlots.js'

// A fake bridge: every call waits until the test settles it by MAC address.
function fakeBridge() {
  const pending = new Map()
  const sent = []
  let inFlight = 0
  let maxInFlight = 0
  return {
    sent,
    pending,
    get maxInFlight() {
      return maxInFlight
    },
    send(args) {
      sent.push(args)
      inFlight += 1
      maxInFlight = Math.max(maxInFlight, inFlight)
      return new Promise((resolve, reject) => {
        pending.set(args.mac, (outcome) => {
          inFlight -= 1
          pending.delete(args.mac)
          if (outcome instanceof Error) reject(outcome)
          else resolve(outcome)
        })
      })
    },
    settle(mac, outcome = 'Set successful') {
      pending.get(mac)(outcome)
    },
  }
}
const flush = () => new Promise((done) => setTimeout(done, 0))
const jobs = (n) =>
  Array.from({ length: n }, (_, i) => ({
    key: i + 2,
    mac: `00:00:00:00:00:${String(i).padStart(2, '0')}`,
    name: `dev-${i}`,
    ip: `10.0.0.${i + 1}`,
    netmask: '255.255.255.0',
    gateway: '0.0.0.0',
  }))

describe('createApplyRunner', () => {
  it('keeps at most four Sets in flight, reports progress, the current device and each verdict as it arrives', async () => {
    const bridge = fakeBridge()
    const seen = []
    const runner = createApplyRunner({
      send: bridge.send,
      onUpdate: () => seen.push(`${runner.progress.done}/${runner.progress.total} ${runner.progress.current?.mac ?? '-'}`),
    })
    const list = jobs(10)
    const done = runner.run(list)
    await flush()
    expect(bridge.sent.map((a) => a.mac)).toEqual(list.slice(0, 4).map((j) => j.mac))
    expect(bridge.sent[0]).toEqual({ mac: '00:00:00:00:00:00', name: 'dev-0', ip: '10.0.0.1', netmask: '255.255.255.0', gateway: '0.0.0.0' })
    expect(runner.progress).toMatchObject({ done: 0, total: 10, current: list[3] })
    expect(runner.results.get(2)).toEqual({ status: 'sending', verdict: '', ok: false })
    expect(runner.results.get(6)).toEqual({ status: 'waiting', verdict: '', ok: false })

    // Answers in any order; each frees one place for the next device.
    const outcomes = ['Set successful', 'No response received', 'Failed to set name of the station', new Error('"Set timeout"')]
    bridge.settle(list[2].mac, outcomes[2])
    await flush()
    expect(runner.results.get(4)).toEqual({ status: 'done', verdict: 'Failed to set name of the station', ok: false })
    expect(runner.progress.done).toBe(1)
    expect(bridge.sent).toHaveLength(5)
    bridge.settle(list[0].mac, outcomes[0])
    bridge.settle(list[1].mac, outcomes[1])
    bridge.settle(list[3].mac, outcomes[3])
    await flush()
    expect(runner.results.get(3)).toEqual({ status: 'done', verdict: 'No response received', ok: false })
    expect(runner.results.get(5)).toEqual({ status: 'done', verdict: SET_REJECTED, ok: false })
    expect(runner.results.get(2).ok).toBe(true)
    while (bridge.pending.size > 0) {
      for (const mac of [...bridge.pending.keys()]) bridge.settle(mac)
      await flush()
    }
    await done
    expect(bridge.maxInFlight).toBe(4)
    expect(bridge.sent).toHaveLength(10)
    expect(runner.progress).toMatchObject({ done: 10, total: 10, current: null })
    expect(runner.running).toBe(false)
    expect(seen.at(-1)).toBe('10/10 -')
    expect(seen).toContain('1/10 00:00:00:00:00:04')
  })

  it('fewer jobs than places: all at once', async () => {
    const bridge = fakeBridge()
    const runner = createApplyRunner({ send: bridge.send })
    const done = runner.run(jobs(2))
    await flush()
    expect(bridge.sent).toHaveLength(2)
    for (const mac of [...bridge.pending.keys()]) bridge.settle(mac)
    await done
    expect(runner.progress.done).toBe(2)
  })

  it('cancel sends nothing new; the Sets in flight finish and report; the rest are marked not sent', async () => {
    const bridge = fakeBridge()
    const runner = createApplyRunner({ send: bridge.send })
    const done = runner.run(jobs(9))
    await flush()
    bridge.settle('00:00:00:00:00:00')
    await flush()
    expect(bridge.sent).toHaveLength(5)
    runner.cancel()
    expect(runner.cancelled).toBe(true)
    bridge.settle('00:00:00:00:00:01')
    bridge.settle('00:00:00:00:00:02', 'No response received')
    await flush()
    expect(bridge.sent).toHaveLength(5)
    expect(runner.running).toBe(true)
    bridge.settle('00:00:00:00:00:03')
    bridge.settle('00:00:00:00:00:04')
    await done
    expect(bridge.sent).toHaveLength(5)
    expect(runner.running).toBe(false)
    expect(runner.progress).toMatchObject({ done: 5, total: 9 })
    expect([...runner.results.values()].map((r) => r.status)).toEqual([
      'done', 'done', 'done', 'done', 'done', 'not-sent', 'not-sent', 'not-sent', 'not-sent',
    ])
    expect(runner.results.get(4).verdict).toBe('No response received')
  })

  it('retry sends one failed device again, alone, and records its new verdict; never during a run', async () => {
    const bridge = fakeBridge()
    const runner = createApplyRunner({ send: bridge.send })
    const list = jobs(3)
    const done = runner.run(list)
    await flush()
    expect(await runner.retry(list[1])).toBeUndefined()
    bridge.settle(list[0].mac)
    bridge.settle(list[1].mac, 'Failed to set IP configuration')
    bridge.settle(list[2].mac)
    await done
    expect(bridge.sent).toHaveLength(3)
    const again = runner.retry(list[1])
    await flush()
    expect(bridge.sent.map((a) => a.mac)).toEqual([list[0].mac, list[1].mac, list[2].mac, list[1].mac])
    expect(runner.results.get(3).status).toBe('sending')
    bridge.settle(list[1].mac)
    expect(await again).toBe('Set successful')
    expect(runner.results.get(3)).toEqual({ status: 'done', verdict: 'Set successful', ok: true })
    expect(runner.progress.done).toBe(3)
  })

  it('a fifth retry waits its turn visibly and goes out when a place is free; a retry asked twice is sent once', async () => {
    const bridge = fakeBridge()
    const runner = createApplyRunner({ send: bridge.send })
    const list = jobs(5)
    const done = runner.run(list)
    await flush()
    while (bridge.pending.size > 0) {
      for (const mac of [...bridge.pending.keys()]) bridge.settle(mac, 'No response received')
      await flush()
    }
    await done
    const retries = list.map((job) => runner.retry(job))
    expect(await runner.retry(list[0])).toBeUndefined()
    await flush()
    expect(bridge.sent.slice(5).map((a) => a.mac)).toEqual(list.slice(0, 4).map((j) => j.mac))
    expect(runner.results.get(6)).toEqual({ status: 'waiting', verdict: '', ok: false })
    bridge.settle(list[2].mac)
    await flush()
    expect(bridge.sent.at(-1).mac).toBe(list[4].mac)
    expect(runner.results.get(6).status).toBe('sending')
    for (const mac of [...bridge.pending.keys()]) bridge.settle(mac)
    expect(await Promise.all(retries)).toEqual(Array(5).fill('Set successful'))
    expect(bridge.maxInFlight).toBe(4)
  })

  it('calls that share the places (flashes) count against the four in flight', async () => {
    const bridge = fakeBridge()
    const slots = createCallSlots(4)
    const runner = createApplyRunner({ send: bridge.send, slots })
    let flashes = 0
    let endFlashes
    const flashing = new Promise((resolve) => (endFlashes = resolve))
    const flash = () => slots.run(() => ((flashes += 1), flashing))
    flash()
    flash()
    const done = runner.run(jobs(6))
    await flush()
    expect(flashes).toBe(2)
    expect(bridge.sent).toHaveLength(2)
    endFlashes()
    await flush()
    expect(bridge.sent).toHaveLength(4)
    while (bridge.pending.size > 0) {
      for (const mac of [...bridge.pending.keys()]) bridge.settle(mac)
      await flush()
    }
    await done
    expect(bridge.sent).toHaveLength(6)
  })

  it('rows a Cancel left unsent are sent in one go later, keeping the verdicts of the others', async () => {
    const bridge = fakeBridge()
    const runner = createApplyRunner({ send: bridge.send })
    const list = jobs(6)
    const done = runner.run(list)
    await flush()
    runner.cancel()
    for (const mac of [...bridge.pending.keys()]) bridge.settle(mac)
    await done
    const unsent = list.filter((job) => runner.results.get(job.key).status === 'not-sent')
    expect(unsent.map((job) => job.key)).toEqual([6, 7])
    const rest = runner.run(unsent, { fresh: false })
    await flush()
    expect(runner.cancelled).toBe(false)
    for (const mac of [...bridge.pending.keys()]) bridge.settle(mac)
    await rest
    expect([...runner.results.values()].map((r) => r.status)).toEqual(Array(6).fill('done'))
    expect(bridge.sent.map((a) => a.mac)).toEqual(list.map((j) => j.mac))
  })
})
