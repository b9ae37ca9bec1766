// The picture's layout by ELK's layered algorithm (elkjs): boxes for the nodes, their ports on
// the box edges, cables routed between the ports. Long lines wrap into rows, so that a line of
// 200 devices stays a picture one can read. ELK runs in a worker; where the page cannot start
// one, it runs in the page.
import ELK from 'elkjs/lib/elk-api.js'
import elkWorkerUrl from 'elkjs/lib/elk-worker.min.js?url'
import { nodeLabel } from './links.js'

export const NODE_WIDTH = 176
export const NODE_HEIGHT = 64
export const PORT_SIZE = 8
// The station name's baseline, and the highest a port name's may be.
export const NAME_BASELINE = 20
const LABEL_TOP = 36

const LAYOUT_OPTIONS = {
  'elk.algorithm': 'layered',
  'elk.direction': 'RIGHT',
  // Cut where one cable crosses between rows, and a lighter crossing minimisation: a line or ring
  // of 200 devices lays out several times faster, with the same picture for a line.
  'elk.layered.wrapping.strategy': 'SINGLE_EDGE',
  'elk.layered.thoroughness': '3',
  'elk.aspectRatio': '1.6',
  'elk.spacing.nodeNode': '36',
  'elk.layered.spacing.nodeNodeBetweenLayers': '56',
  'elk.spacing.componentComponent': '48',
  'elk.padding': '[top=24,left=24,bottom=24,right=24]',
}

const portId = (nodeId, port) => `${nodeId}\n${port.toLowerCase()}`

// The graph ELK lays out: every node with its ports, every link from port to port.
export function elkGraph(topology) {
  return {
    id: 'root',
    layoutOptions: LAYOUT_OPTIONS,
    children: [...topology.nodes.values()].map((node) => ({
      id: node.id,
      width: NODE_WIDTH,
      height: NODE_HEIGHT,
      layoutOptions: { 'elk.portConstraints': 'FREE' },
      ports: node.portNames.map((port) => ({ id: portId(node.id, port), width: PORT_SIZE, height: PORT_SIZE })),
    })),
    edges: topology.links.map((link) => ({
      id: link.id,
      sources: [portId(link.a.node, link.a.port)],
      targets: [portId(link.b.node, link.b.port)],
    })),
  }
}

const round = (value) => Math.round(value * 10) / 10

// The laid-out graph as the picture draws it: boxes, ports and cable paths in one coordinate
// space, every text as given (the drawing escapes).
export function pictureOf(topology, laid) {
  const children = new Map((laid.children ?? []).map((child) => [child.id, child]))
  const nodes = [...topology.nodes.values()].map((node) => {
    const box = children.get(node.id) ?? { x: 0, y: 0, ports: [] }
    const places = new Map((box.ports ?? []).map((port) => [port.id, port]))
    return {
      id: node.id,
      kind: node.kind,
      label: nodeLabel(node),
      read: node.read,
      x: round(box.x),
      y: round(box.y),
      width: NODE_WIDTH,
      height: NODE_HEIGHT,
      ports: node.portNames.map((name) => {
        const place = places.get(portId(node.id, name)) ?? { x: 0, y: 0 }
        // The port's name inside the box, on the port's side, at the port's height but under the
        // station name: two ports on one side get two lines.
        const left = place.x + PORT_SIZE / 2 < NODE_WIDTH / 2
        return {
          name,
          x: round(box.x + place.x),
          y: round(box.y + place.y),
          labelX: round(box.x + (left ? 8 : NODE_WIDTH - 8)),
          labelY: round(box.y + Math.min(Math.max(place.y + PORT_SIZE, LABEL_TOP), NODE_HEIGHT - 5)),
          anchor: left ? 'start' : 'end',
        }
      }),
    }
  })
  const edges = new Map((laid.edges ?? []).map((edge) => [edge.id, edge]))
  const links = topology.links.map((link) => {
    const points = (edges.get(link.id)?.sections ?? []).flatMap((section) => [
      section.startPoint,
      ...(section.bendPoints ?? []),
      section.endPoint,
    ])
    return { id: link.id, dashed: !link.both, points: points.map(({ x, y }) => `${round(x)},${round(y)}`).join(' ') }
  })
  return { width: round(laid.width ?? 0), height: round(laid.height ?? 0), nodes, links }
}

// Runs layouts in a worker of its own, falling back to the page when the worker cannot start.
export function createLayoutRunner(workerUrl = elkWorkerUrl) {
  let elk = null
  let workerBroken = typeof Worker === 'undefined'
  let failRunning = null
  let inPage = null

  function workerElk() {
    elk ??= new ELK({
      workerFactory: () => {
        const worker = new Worker(workerUrl)
        worker.addEventListener('error', (event) => {
          workerBroken = true
          failRunning?.(event)
        })
        return worker
      },
    })
    return elk
  }

  async function layout(graph) {
    if (!workerBroken) {
      try {
        return await new Promise((resolve, reject) => {
          failRunning = reject
          workerElk().layout(graph).then(resolve, reject)
        })
      } catch {
        workerBroken = true
        elk?.terminateWorker()
      }
    }
    inPage ??= import('elkjs/lib/elk.bundled.js').then(({ default: Bundled }) => new Bundled())
    return (await inPage).layout(graph)
  }

  // Starts the worker and its engine on an empty graph, so that the first real layout finds them
  // ready: called when reading starts.
  const warm = () => layout({ id: 'root', children: [], edges: [] }).catch(() => {})

  return { layout, warm, dispose: () => elk?.terminateWorker() }
}
