import { computed, ref, unref, watch } from 'vue'

export const COLUMNS = [
  { title: 'MAC address', dataIndex: 'mac', action: 'sort' },
  { title: 'Name', dataIndex: 'nameofstation', action: 'sort' },
  { title: 'IP address', dataIndex: 'ip', action: 'sort' },
  { title: 'Netmask', dataIndex: 'netmask', action: 'sort' },
  { title: 'Gateway', dataIndex: 'gateway', action: 'sort' },
  { title: 'Device family', dataIndex: 'family', action: 'filter' },
  { title: 'Actions' },
]

export const PAGE_SIZE_OPTIONS = ['10', '25', '50']

const text = (value) => (value == null ? '' : String(value))

// Length first, then code units (case-sensitive: upper case before lower case,
// digits before letters). So 9.0.0.1 comes before 10.0.0.10.
export function compareValues(a, b) {
  const x = text(a)
  const y = text(b)
  if (x.length !== y.length) return x.length - y.length
  return x < y ? -1 : x > y ? 1 : 0
}

const NEXT_ORDER = { '': 'asc', asc: 'desc', desc: 'default', default: 'asc' }

// The sorting state after a press on a column header.
export function nextSorting(sorting, dataIndex) {
  const current = sorting.dataIndex === dataIndex ? sorting : { dataIndex: '', order: '' }
  return { dataIndex, order: NEXT_ORDER[current.order] ?? 'asc' }
}

// Stable sort; "desc" is the same comparison reversed, so equal values keep the
// scan's order in both directions. "default" and empty keep the list as it is.
export function sortDevices(devices, { dataIndex, order }) {
  if (!dataIndex || (order !== 'asc' && order !== 'desc')) return devices
  const sign = order === 'asc' ? 1 : -1
  return [...devices].sort((a, b) => sign * compareValues(a[dataIndex], b[dataIndex]))
}

// A device passes unless a field with an active filter holds a value outside it
// (exact, case-sensitive comparison).
export function filterDevices(devices, filters) {
  const active = Object.entries(filters).filter(([, values]) => values && values.length > 0)
  if (active.length === 0) return devices
  const sets = active.map(([field, values]) => [field, new Set(values)])
  return devices.filter((device) => sets.every(([field, set]) => set.has(device[field])))
}

// Distinct values of one column, in order of first occurrence, with how many devices
// carry each; narrowed to values containing the search text (lower case).
export function collectValues(devices, dataIndex, searchText = '') {
  const counts = new Map()
  for (const device of devices) {
    const value = device[dataIndex]
    counts.set(value, (counts.get(value) ?? 0) + 1)
  }
  const needle = text(searchText).toLowerCase()
  const result = []
  for (const [value, count] of counts) {
    if (needle === '' || text(value).toLowerCase().includes(needle)) result.push({ value, count })
  }
  return result
}

export function pageCount(total, pageSize) {
  return Math.max(1, Math.ceil(total / pageSize))
}

export function pageSlice(list, page, pageSize) {
  const start = (page - 1) * pageSize
  return list.slice(start, start + pageSize)
}

// "Showing A-B of N devices"; B is not limited to N.
export function countText(page, pageSize, total) {
  const first = (page - 1) * pageSize + 1
  const last = page * pageSize
  return `Showing ${first}-${last} of ${total} ${total === 1 ? 'device' : 'devices'}`
}

// The page that the page field's text leads to, or null when the text is ignored.
export function pageFromInput(value, pages) {
  if (!/^[0-9]+$/.test(value)) return null
  const number = Number.parseInt(value, 10)
  if (number === 0) return null
  return Math.min(number, pages)
}

// The view state of the device table and its filter → sort → page chain.
// `devices` and `pageRequest` may be refs or getters; `pageRequest` is read as
// { page } and a new object applies its page even when the number is unchanged.
export function useDeviceTable(devices, pageRequest) {
  const filters = ref({})
  const sorting = ref({ dataIndex: '', order: '' })
  const openPopup = ref('')
  const currentPage = ref(1)
  const pageSize = ref(10)

  const read = (source) => (typeof source === 'function' ? source() : unref(source))

  const filtered = computed(() => filterDevices(read(devices) ?? [], filters.value))
  const visible = computed(() => sortDevices(filtered.value, sorting.value))
  const total = computed(() => visible.value.length)
  const pages = computed(() => pageCount(total.value, pageSize.value))
  const pageRows = computed(() => pageSlice(visible.value, currentPage.value, pageSize.value))
  const summary = computed(() => countText(currentPage.value, pageSize.value, total.value))

  if (pageRequest !== undefined) {
    watch(
      () => read(pageRequest),
      (request) => {
        const page = typeof request === 'object' && request !== null ? request.page : request
        currentPage.value = page ? page : 1
      },
      { immediate: true },
    )
  }

  function pressSort(dataIndex) {
    sorting.value = nextSorting(sorting.value, dataIndex)
  }

  function togglePopup(dataIndex) {
    openPopup.value = openPopup.value ? '' : dataIndex
  }

  function applyFilter(dataIndex, values) {
    const next = { ...filters.value }
    if (values && values.length > 0) next[dataIndex] = [...values]
    else delete next[dataIndex]
    filters.value = next
    openPopup.value = ''
  }

  function changePage(page) {
    if (page >= 1 && page <= pages.value) currentPage.value = page
  }

  function setPageSize(size) {
    pageSize.value = Number(size)
  }

  return {
    filters,
    sorting,
    openPopup,
    currentPage,
    pageSize,
    visible,
    total,
    pages,
    pageRows,
    summary,
    pressSort,
    togglePopup,
    applyFilter,
    changePage,
    setPageSize,
  }
}
