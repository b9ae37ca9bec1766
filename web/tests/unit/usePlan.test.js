import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import { usePlan } from '../../src/composables/usePlan.js'
import { checkPlan } from '../../src/plan/checkPlan.js'
import { parsePlan } from '../../src/plan/parsePlan.js'

const plan = (...rows) => checkPlan(parsePlan(['MAC address,Name,IP address,Netmask,Gateway', ...rows].join('\n')).rows)
const device = (n, nameofstation) => ({
  mac: `00:00:00:00:00:0${n}`, nameofstation, ip: `10.0.0.${n}`, netmask: '255.0.0.0', gateway: '0.0.0.0', family: 'IO',
})

describe('usePlan', () => {
  it('applies the changed rows of the preview as it was; the device list hears of confirmed devices once per run and per retry', async () => {
    const devices = ref([device(1, 'a'), device(2, 'b'), device(3, 'c'), device(4, 'd')])
    const verdicts = { '00:00:00:00:00:01': 'Set successful', '00:00:00:00:00:02': 'Failed to set IP configuration' }
    const sent = []
    const applied = []
    const state = usePlan({
      plan: ref(plan(
        '00:00:00:00:00:01,x1,10.0.0.1,255.0.0.0,0.0.0.0',
        '00:00:00:00:00:02,x2,10.0.0.2,255.0.0.0,0.0.0.0',
        '00:00:00:00:00:03,c,10.0.0.3,255.0.0.0,0.0.0.0',
        ',x4,10.0.0.40,255.0.0.0,0.0.0.0',
      )),
      devices,
      send: async (args) => {
        sent.push(args.mac)
        return verdicts[args.mac] ?? 'Set successful'
      },
      onApplied: (list) => applied.push(list.map((args) => args.mac)),
    })
    expect(state.counts.value).toMatchObject({ changed: 2, unchanged: 1, unassigned: 1 })
    state.assign(5, '00:00:00:00:00:04')
    expect(state.counts.value).toMatchObject({ changed: 3, unassigned: 0 })
    expect(state.canApply.value).toBe(true)

    const run = state.apply()
    expect(state.phase.value).toBe('running')
    expect(state.canApply.value).toBe(false)
    // The list behind changes while the run goes on: the run keeps what the preview showed.
    devices.value = [device(1, 'x1')]
    await run
    expect(sent).toEqual(['00:00:00:00:00:01', '00:00:00:00:00:02', '00:00:00:00:00:04'])
    expect(applied).toEqual([['00:00:00:00:00:01', '00:00:00:00:00:04']])
    expect(state.phase.value).toBe('report')
    expect(state.summary.value).toMatchObject({ changed: 2, unchanged: 1, failed: 1, unmatched: 0 })
    expect(state.counts.value).toMatchObject({ changed: 3 })

    verdicts['00:00:00:00:00:02'] = 'Set successful'
    await state.retry(state.shown.value.entries[1])
    await nextTick()
    expect(applied).toEqual([['00:00:00:00:00:01', '00:00:00:00:00:04'], ['00:00:00:00:00:02']])
    expect(state.summary.value).toMatchObject({ changed: 3, failed: 0 })
  })

  it('a plan with errors cannot be applied', async () => {
    const state = usePlan({
      plan: ref(plan('00:00:00:00:00:01,X,10.0.0.1,255.0.0.0,0.0.0.0')),
      devices: ref([device(1, 'a')]),
      send: async () => {
        throw new Error('sent')
      },
    })
    expect(state.canApply.value).toBe(false)
    await state.apply()
    expect(state.phase.value).toBe('preview')
  })

  it('after a Cancel the view says Stopped, and the rows never sent can be applied in one go', async () => {
    const pending = []
    const state = usePlan({
      plan: ref(plan(...[1, 2, 3, 4, 5, 6].map((n) => `00:00:00:00:00:0${n},x${n},10.0.0.${n},255.0.0.0,0.0.0.0`))),
      devices: ref([1, 2, 3, 4, 5, 6].map((n) => device(n, 'old'))),
      send: (args) => new Promise((resolve) => pending.push(() => resolve('Set successful'))),
    })
    const run = state.apply()
    await nextTick()
    state.cancel()
    for (const answer of pending.splice(0)) answer()
    await run
    expect(state.stopped.value).toBe(true)
    expect(state.notSent.value.map((entry) => entry.row.line)).toEqual([6, 7])
    expect(state.summary.value).toMatchObject({ changed: 4, 'not-sent': 2 })
    const rest = state.applyNotSent()
    await nextTick()
    expect(state.phase.value).toBe('running')
    for (const answer of pending.splice(0)) answer()
    await rest
    expect(state.stopped.value).toBe(false)
    expect(state.notSent.value).toEqual([])
    expect(state.summary.value).toMatchObject({ changed: 6, 'not-sent': 0 })
  })
})
