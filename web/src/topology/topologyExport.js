// The topology's files: the picture as a stand-alone SVG and the links as CSV.
import { CSV_TYPE, csvText, stampedFileName } from '../composables/deviceExport.js'
import { NAME_BASELINE } from './layout.js'
import { nodeLabel } from './links.js'
import { CABLE_LABELS } from './planCheck.js'

// Characters XML 1.0 does not allow even escaped (controls, lone surrogates, U+FFFE/FFFF) become
// U+FFFD; the five markup characters become references.
const NOT_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g
const REFERENCES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' }
export const escapeXml = (value) =>
  String(value ?? '').replace(NOT_XML, '\uFFFD').replace(/[&<>"']/g, (char) => REFERENCES[char])

// The colours of the window's picture, inline so that the file shows the same anywhere.
export const MARK_COLOURS = { matching: '#1e7b34', swapped: '#b86200', wrong: '#c62828', missing: '#c62828' }
const LABEL_LENGTH = 22
export const shortLabel = (label) => (label.length > LABEL_LENGTH ? `${label.slice(0, LABEL_LENGTH - 1)}…` : label)

export function topologySvg(picture, marks = new Map(), missing = []) {
  const centre = new Map(picture.nodes.map((node) => [node.id, [node.x + node.width / 2, node.y + node.height / 2]]))
  const out = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<svg xmlns="http://www.w3.org/2000/svg" width="${picture.width}" height="${picture.height}" viewBox="0 0 ${picture.width} ${picture.height}" font-family="Open Sans, sans-serif" font-size="13">`,
    `<rect width="${picture.width}" height="${picture.height}" fill="#ffffff"/>`,
  ]
  for (const link of picture.links) {
    const colour = MARK_COLOURS[marks.get(link.id)] ?? '#012562'
    const dash = link.dashed ? ' stroke-dasharray="6 4"' : ''
    out.push(`<polyline points="${escapeXml(link.points)}" fill="none" stroke="${colour}" stroke-width="2"${dash}/>`)
  }
  for (const [from, to] of missing) {
    if (!centre.has(from) || !centre.has(to)) continue
    const [x1, y1] = centre.get(from)
    const [x2, y2] = centre.get(to)
    out.push(`<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="${MARK_COLOURS.missing}" stroke-width="2" stroke-dasharray="2 4"/>`)
  }
  for (const node of picture.nodes) {
    const fill = node.kind === 'outside' ? '#e6e6e6' : '#eff5fd'
    const stroke = node.kind === 'outside' ? '#8a8a8a' : '#012562'
    out.push(
      `<g><title>${escapeXml(node.label)}</title>`,
      `<rect x="${node.x}" y="${node.y}" width="${node.width}" height="${node.height}" rx="4" fill="${fill}" stroke="${stroke}"/>`,
      `<text x="${node.x + node.width / 2}" y="${node.y + NAME_BASELINE}" text-anchor="middle" style="unicode-bidi:isolate">${escapeXml(shortLabel(node.label))}</text>`,
    )
    for (const port of node.ports) {
      out.push(`<rect x="${port.x}" y="${port.y}" width="8" height="8" fill="${stroke}"/>`)
      out.push(
        `<text x="${port.labelX}" y="${port.labelY}" font-size="10" text-anchor="${port.anchor}" fill="#555555" style="unicode-bidi:isolate">${escapeXml(shortLabel(port.name))}</text>`,
      )
    }
    out.push('</g>')
  }
  out.push('</svg>')
  return out.join('\n') + '\n'
}

const LINK_TITLES = ['Station', 'Port', 'Neighbour', 'Neighbour port', 'Neighbour MAC address', 'Reported by']

// One row per cable; with a plan, the state of the planned cables that concern it.
export function linksCsv(topology, marks = null) {
  const name = (id) => nodeLabel(topology.nodes.get(id))
  return csvText([
    [...LINK_TITLES, ...(marks ? ['Plan check'] : [])],
    ...topology.links.map((link) => [
      name(link.a.node),
      link.a.port,
      name(link.b.node),
      link.b.port,
      link.mac,
      link.both ? 'Both ends' : 'One end',
      ...(marks ? [CABLE_LABELS[marks.get(link.id)] ?? ''] : []),
    ]),
  ])
}

// profinet-topology-<interface>-<YYYYMMDD-HHMMSS>.svg / .csv
export const svgFile = (picture, marks, missing, iface, date = new Date()) => ({
  name: stampedFileName('profinet-topology', iface, 'svg', date),
  content: topologySvg(picture, marks, missing),
  type: 'image/svg+xml;charset=utf-8',
})
export const linksFile = (topology, marks, iface, date = new Date()) => ({
  name: stampedFileName('profinet-topology-links', iface, 'csv', date),
  content: linksCsv(topology, marks),
  type: CSV_TYPE,
})
