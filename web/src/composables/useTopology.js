// The topology view's state: the reads of every listed device with an address (read_topology,
// at most BULK_LIMIT at a time, progress and Cancel), the cabling they give, its picture, and the
// plan it is checked against.
import { computed, ref, shallowRef } from 'vue'
import { commands, rejectionValue } from '../bridge.js'
import { buildTopology } from '../topology/links.js'
import { createLayoutRunner, elkGraph, pictureOf } from '../topology/layout.js'
import { checkCables, linkMarks, plannedCables } from '../topology/planCheck.js'
import { runBounded } from './boundedRun.js'
import { BULK_LIMIT, hasAddress } from './useIdentification.js'

const reasonOf = (error) => {
  const value = rejectionValue(error)
  return typeof value === 'string' ? value : 'Read topology failed'
}

// `devices()` and `iface()` give the listed devices and their interface at the moment of a read.
export function useTopology({ devices, iface, read = commands.readTopology, limit = BULK_LIMIT, runner = createLayoutRunner() }) {
  // MAC address → { status, ports, reason }; replaced whole on every answer.
  const reads = shallowRef(new Map())
  const shownDevices = shallowRef([])
  const running = ref(false)
  const done = ref(0)
  const total = ref(0)
  const laying = ref(false)
  const picture = shallowRef(null)
  const layoutError = ref('')
  const plan = shallowRef(null)
  let cancelled = false

  const topology = computed(() => buildTopology(shownDevices.value, reads.value))
  const planned = computed(() => (plan.value ? plannedCables(plan.value.rows) : null))
  const checked = computed(() => (planned.value ? checkCables(planned.value.cables, topology.value) : null))
  const marks = computed(() => (checked.value ? linkMarks(checked.value) : null))
  const missing = computed(() => (checked.value ?? []).filter((cable) => cable.between).map((cable) => cable.between))

  const setRead = (mac, entry) => {
    reads.value = new Map(reads.value).set(mac, entry)
  }

  async function readOne(address, device) {
    try {
      const answer = await read({ iface: address, ip: device.ip })
      setRead(device.mac, { status: 'ready', ports: Array.isArray(answer?.ports) ? answer.ports : [], reason: '' })
    } catch (error) {
      setRead(device.mac, { status: 'failed', ports: [], reason: reasonOf(error) })
    }
  }

  async function layout() {
    laying.value = true
    const current = topology.value
    layoutError.value = ''
    try {
      const laid = await runner.layout(elkGraph(current))
      if (current === topology.value) picture.value = pictureOf(current, laid)
    } catch (error) {
      layoutError.value = `The picture could not be drawn: ${error?.message ?? error}`
    } finally {
      laying.value = false
    }
  }

  // Reads every device anew; Cancel starts nothing new, the reads in flight finish and are drawn.
  async function readAll() {
    if (running.value) return
    runner.warm()
    const list = devices()
    const address = iface()
    const queue = list.filter(hasAddress)
    shownDevices.value = list
    reads.value = new Map()
    picture.value = null
    running.value = true
    cancelled = false
    done.value = 0
    total.value = queue.length
    const readNext = async (device) => {
      await readOne(address, device)
      done.value += 1
    }
    try {
      await runBounded(queue, limit, readNext, () => cancelled)
    } finally {
      running.value = false
    }
    await layout()
  }

  function cancel() {
    cancelled = true
  }

  return {
    reads,
    running,
    done,
    total,
    laying,
    picture,
    layoutError,
    topology,
    plan,
    planned,
    checked,
    marks,
    missing,
    readAll,
    cancel,
    dispose: () => runner.dispose(),
  }
}
