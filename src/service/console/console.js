// The browser console of captiond. It speaks only the /api/v1 API with the token of this tab, so
// everything it does a script can do too. Server and user text only ever enter the page as text
// nodes, never as HTML.
'use strict';

const ROLES = ['viewer', 'operator', 'engineer'];
const STATE_NAMES = {
  queued: '排队', running: '运行中', done: '完成', failed: '失败', cancelled: '已取消',
  expired: '已过期', interrupted: '已中断'
};
const LINE_STATES = { starting: '启动中', idle: '空闲', busy: '忙', unavailable: '不可用' };
const DIRECTIONS = { sent: '发送', received: '收到', event: '事件' };
// The commands the send view offers first, with the window's names for them.
const QUICK = [
  ['scroll', '滚动字幕'], ['static-text', '静止字幕'], ['picture', '图片下载'],
  ['display', '显示'], ['captions', '关闭/恢复字幕'], ['video', '视频选择']
];
// Option names in the window's words where the window has them.
const LABELS = {
  small: '小号', append: '追加发送', boot: '并保存为开机信息', 'auto-close': '秒后自动关闭',
  text: '内容', spacing: '行距', offset: '水平偏移', position: '垂直位置', brightness: '亮度',
  background: '背景', gray: '灰度调整', time: '显示时间', font: '字体', size: '字符点阵', bold: '粗体',
  kind: '类型', file: '图片', source: '视频选择', level: '视频描边', op: '操作', state: '字幕',
  address: '地址', strict: '有设备显示不了的字符时不发送', vertical: '文字纵排', slot: '编号'
};
const CHOICE_LABELS = {
  captions: { off: '关闭字幕', on: '恢复字幕' },
  kind: { temp: '静止临时图文', boot: '静止开机图文', logo: '静止台标图文' }
};
// Commands that reach the devices of a target, and so change what a device should show.
const LOCAL_COMMANDS = new Set(['book', 'group', 'mode', 'show', 'target', 'decode']);
const MAX_RECORDS = 500;
const MONITOR_STEP_MS = 250;
const EMPTY_TEXT = '输入信息不能为空';

const S = {
  token: sessionStorage.getItem('captiondesk.token') || '',
  who: null,
  lines: [],
  line: sessionStorage.getItem('captiondesk.line') || '',
  commands: [],
  command: null,
  groups: [],
  book: [],
  jobs: new Map(),
  records: [],
  recordsHeard: 0,
  pending: [],
  paused: false,
  heldWhilePaused: 0,
  view: 'send',
  stream: null,
  streamGeneration: 0,
  signIns: 0,
  pictureUrl: null,
  jobsDirty: false,
  monitorDirty: false
};

const $ = (id) => document.getElementById(id);

// An element with its properties and children; strings become text nodes.
function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (key in node && typeof value !== 'string') node[key] = value;
    else node.setAttribute(key, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

function roleAtLeast(role) {
  return S.who && ROLES.indexOf(S.who.role) >= ROLES.indexOf(role);
}

class Unauthorized extends Error {}

async function api(method, path, body) {
  const token = S.token;
  const headers = { Authorization: 'Bearer ' + token };
  const init = { method, headers, cache: 'no-store' };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch('/api/v1' + path, init);
  if (response.status === 401) {
    let text = '令牌无效';
    try { text = (await response.json()).error || text; } catch (e) { /* not JSON */ }
    // A token no longer in use (replaced by a newer sign-in meanwhile) signs nobody out.
    if (token === S.token) signOut(text);
    throw new Unauthorized(text);
  }
  const type = response.headers.get('Content-Type') || '';
  const data = type.startsWith('application/json') ? await response.json() : await response.blob();
  if (!response.ok) {
    const error = new Error(data && data.error ? data.error : 'HTTP ' + response.status);
    error.status = response.status;
    throw error;
  }
  return { status: response.status, data };
}

function showError(id, error) {
  if (error instanceof Unauthorized) return;
  $(id).textContent = error ? (error.message || String(error)) : '';
}

function time(iso) {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  return `${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:` +
    `${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

// ---- sign-in -------------------------------------------------------------------------------

function signOut(reason) {
  ++S.signIns;
  S.token = '';
  S.who = null;
  sessionStorage.removeItem('captiondesk.token');
  stopStream();
  $('top').hidden = true;
  $('views').hidden = true;
  for (const view of document.querySelectorAll('.view')) view.hidden = true;
  $('signin').hidden = false;
  $('signin-error').textContent = reason || '';
  $('token').value = '';
  $('token').focus();
  performance.mark('console-signin');
}

async function signIn(token) {
  // Only the newest sign-in or sign-out counts: the tab's stored token may still be signing in
  // when someone types another, and an older one still waiting stops at its next answer.
  const attempt = ++S.signIns;
  const current = () => attempt === S.signIns;
  S.token = token;
  let who;
  try {
    who = (await api('GET', '/whoami')).data;
  } catch (error) {
    if (current() && !(error instanceof Unauthorized)) $('signin-error').textContent = error.message;
    return;
  }
  if (!current()) return;
  S.who = who;
  sessionStorage.setItem('captiondesk.token', token);
  $('signin').hidden = true;
  $('signin-error').textContent = '';
  $('top').hidden = false;
  $('views').hidden = false;
  $('who').textContent = `${S.who.name}（${S.who.role}）`;
  document.body.dataset.role = S.who.role;
  for (const node of document.querySelectorAll('.engineer-only')) node.hidden = !roleAtLeast('engineer');
  for (const node of document.querySelectorAll('.operator-only')) node.hidden = !roleAtLeast('operator');
  // A viewer sends nothing: the send view is not there at all.
  document.querySelector('[data-view="send"]').hidden = !roleAtLeast('operator');
  $('expected-check').hidden = !roleAtLeast('operator');
  let commands, lines;
  try {
    [commands, lines] = await Promise.all([api('GET', '/commands'), api('GET', '/lines')]);
  } catch (error) {
    if (current()) $('signin-error').textContent = error.message;
    return;
  }
  if (!current()) return;
  S.commands = commands.data;
  S.lines = lines.data;
  buildCommandTabs();
  fillLines();
  const wanted = location.hash.slice(1);
  showView(document.querySelector(`[data-view="${wanted}"]:not([hidden])`) ? wanted
    : roleAtLeast('operator') ? 'send' : 'jobs');
  await chooseLine(S.lines.some((l) => l.name === S.line) ? S.line : (S.lines[0] || {}).name);
  // The moment the console can be used, for whoever measures it.
  if (current()) performance.mark('console-usable');
}

// ---- lines ---------------------------------------------------------------------------------

function fillLines() {
  const select = $('line');
  const chosen = select.value || S.line;
  select.replaceChildren(...S.lines.map((line) =>
    el('option', { value: line.name, text: `${line.name}（${LINE_STATES[line.state] || line.state}，排队 ${line.queued}）` })));
  if (chosen) select.value = chosen;
  showLineState();
}

function showLineState() {
  const line = S.lines.find((l) => l.name === S.line);
  const text = !line ? '' : `${LINE_STATES[line.state] || line.state} · 排队 ${line.queued}` +
    (line.reason ? ` · ${line.reason}` : '');
  $('line-state').textContent = text;
  $('line-state').dataset.state = line ? line.state : '';
}

async function refreshLines() {
  try {
    S.lines = (await api('GET', '/lines')).data;
    fillLines();
  } catch (error) { /* the next event tries again */ }
}

async function chooseLine(name) {
  if (!name) return;
  S.line = name;
  sessionStorage.setItem('captiondesk.line', name);
  $('line').value = name;
  showLineState();
  S.jobs.clear();
  S.records = [];
  S.pending = [];
  $('monitor').tBodies[0].replaceChildren();
  startStream();
  await Promise.all([loadJobs(), loadRecords(), loadGroups(), loadBook(), loadSchedules()]);
  if (S.view === 'expected') loadPicture();
}

// ---- the event stream ----------------------------------------------------------------------

function stopStream() {
  S.streamGeneration++;
  if (S.stream) S.stream.abort();
  S.stream = null;
}

// EventSource cannot send a token, so the stream is read through fetch; a dropped stream is
// opened again and the jobs read anew, so nothing said meanwhile is missed.
function startStream() {
  stopStream();
  const generation = S.streamGeneration;
  const controller = new AbortController();
  S.stream = controller;
  const line = S.line;
  (async () => {
    let first = true;
    while (generation === S.streamGeneration) {
      try {
        const response = await fetch(`/api/v1/lines/${encodeURIComponent(line)}/events`, {
          headers: { Authorization: 'Bearer ' + S.token, Accept: 'text/event-stream' },
          signal: controller.signal, cache: 'no-store'
        });
        if (response.status === 401) { signOut('令牌无效'); return; }
        if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
        document.body.dataset.stream = 'open';
        if (!first) { loadJobs(); loadRecords(); refreshLines(); }
        first = false;
        const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += value;
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            streamBlock(block);
          }
        }
      } catch (error) {
        if (controller.signal.aborted) return;
      }
      document.body.dataset.stream = 'closed';
      if (generation !== S.streamGeneration) return;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  })();
}

function streamBlock(block) {
  let name = 'message';
  const data = [];
  for (const line of block.split('\n')) {
    if (line.startsWith('event:')) name = line.slice(6).trim();
    else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^ /, ''));
  }
  if (!data.length) return;
  let value;
  try { value = JSON.parse(data.join('\n')); } catch (e) { return; }
  if (name === 'job') jobEvent(value);
  else if (name === 'record') recordEvent(value);
}

// ---- jobs ----------------------------------------------------------------------------------

async function loadJobs() {
  const line = S.line;
  try {
    const listed = (await api('GET', `/lines/${encodeURIComponent(line)}/jobs?limit=100`)).data;
    if (line !== S.line) return;
    for (const job of listed) S.jobs.set(job.id, job);
    scheduleJobs();
  } catch (error) { /* shown by the next event */ }
}

function jobEvent(job) {
  const before = S.jobs.get(job.id);
  S.jobs.set(job.id, job);
  scheduleJobs();
  refreshLines();
  const final = !['queued', 'running'].includes(job.state);
  if (final && (!before || before.state !== job.state)) jobFinished(job);
}

function jobFinished(job) {
  if (job.command === 'book') loadBook();
  if (job.command === 'group') loadGroups();
  if (LOCAL_COMMANDS.has(job.command)) return;
  const address = Number($('expected-address').value);
  if (S.view === 'expected' && jobReaches(job, address)) loadPicture();
  else if (jobReaches(job, address)) S.pictureStale = true;
}

// Whether a job's target takes in an address: everyone, the address itself, the book's queue
// or a group holding it.
function jobReaches(job, address) {
  const to = String((job.request && job.request.to) || 'all');
  if (to === 'all' || to === '') return true;
  if (to === 'queue') return S.book.some((row) => row.ticked && Number(row.address) === address);
  if (to.startsWith('group:')) {
    const group = S.groups.find((g) => g.name === to.slice(6));
    return !group || group.addresses.includes(address);
  }
  return to.split(',').some((part) => Number(part.trim()) === address);
}

function scheduleJobs() {
  if (S.jobsDirty) return;
  S.jobsDirty = true;
  requestAnimationFrame(() => { S.jobsDirty = false; renderJobs(); });
}

function jobRow(job, queued) {
  const messages = (job.messages || []).map((m) => (typeof m === 'string' ? m : m.text || JSON.stringify(m))).join('\n');
  const cells = [
    el('td', { text: job.id }),
    el('td', { text: job.command + (job.priority === 'alert' ? '（紧急）' : '') }),
    el('td', {}, el('span', { class: `state state-${job.state}`, text: STATE_NAMES[job.state] || job.state })),
    el('td', { text: job.by }),
    el('td', { text: time(queued ? job.submitted : job.finished || job.started || job.submitted) }),
    el('td', { class: 'wrap', text: messages })
  ];
  if (queued) {
    const entry = S.commands.find((c) => c.name === job.command);
    const may = roleAtLeast('operator') && roleAtLeast(entry ? entry.role : 'engineer');
    cells.push(el('td', {}, job.state === 'queued' && may
      ? el('button', { type: 'button', class: 'cancel', text: '取消', onclick: () => cancelJob(job.id) }) : null));
  } else {
    const result = job.result !== null && job.result !== undefined ? JSON.stringify(job.result) : (job.output || '');
    cells.push(el('td', { class: 'wrap', text: (job.exit !== null && job.exit !== undefined ? `退出码 ${job.exit}\n` : '') + result }));
  }
  return el('tr', { dataset: { id: job.id, state: job.state, command: job.command } }, cells);
}

function renderJobs() {
  const all = [...S.jobs.values()].filter((job) => job.line === S.line).sort((a, b) => b.id - a.id);
  // Forget the oldest finished jobs beyond what the history shows.
  const finished = all.filter((job) => !['queued', 'running'].includes(job.state));
  for (const job of finished.slice(100)) S.jobs.delete(job.id);
  const waiting = all.filter((job) => ['queued', 'running'].includes(job.state)).reverse();
  $('queue').tBodies[0].replaceChildren(...waiting.map((job) => jobRow(job, true)));
  $('history').tBodies[0].replaceChildren(...finished.slice(0, 100).map((job) => jobRow(job, false)));
}

async function cancelJob(id) {
  try {
    const answer = await api('DELETE', `/jobs/${id}`);
    if (answer.data && answer.data.id) S.jobs.set(id, Object.assign(S.jobs.get(id) || {}, answer.data));
    scheduleJobs();
  } catch (error) {
    if (!(error instanceof Unauthorized)) alert(error.message);
  }
}

// ---- the send forms ------------------------------------------------------------------------

function mayUse(entry) {
  return roleAtLeast(entry.role);
}

function buildCommandTabs() {
  const tabs = $('commands');
  const usable = S.commands.filter(mayUse);
  const quick = QUICK.filter(([name]) => usable.some((c) => c.name === name));
  const others = usable.filter((c) => !QUICK.some(([name]) => name === c.name));
  const select = el('select', { id: 'other-command', 'aria-label': '其它命令' },
    el('option', { value: '', text: '其它命令…' }),
    others.map((c) => el('option', { value: c.name, text: c.name, title: c.summary })));
  select.addEventListener('change', () => { if (select.value) chooseCommand(select.value); });
  tabs.replaceChildren(...quick.map(([name, label]) =>
    el('button', { type: 'button', role: 'tab', dataset: { command: name }, text: label,
      onclick: () => chooseCommand(name) })), select);
  if (usable.length) chooseCommand(S.command && usable.some((c) => c.name === S.command.name)
    ? S.command.name : (quick[0] || [usable[0].name])[0]);
}

// Labels of a number's values when its help lists them: "0  外部视频输入" or "8 取消间歇滚动, …".
function helpChoices(help) {
  const found = [];
  const pattern = /(?:^|[\n,:])\s*(\d+)\s+([^,\n]+)/g;
  let match;
  while ((match = pattern.exec(help || ''))) found.push([match[1], match[2].trim()]);
  return found;
}

function chooseCommand(name) {
  const entry = S.commands.find((c) => c.name === name);
  if (!entry) return;
  S.command = entry;
  for (const tab of $('commands').querySelectorAll('button')) {
    tab.setAttribute('aria-selected', String(tab.dataset.command === name));
  }
  $('other-command').value = QUICK.some(([n]) => n === name) ? '' : name;
  // The quick tabs say in the window's words what they send; the other commands keep the table's line.
  $('command-summary').textContent = QUICK.some(([n]) => n === name) ? '' : entry.summary;
  $('send-form').dataset.command = name;
  $('fields').replaceChildren(...entry.options.filter((p) => p.type !== 'output-file' && p.name !== 'json')
    .map((param) => fieldOf(entry, param)));
  $('target').disabled = LOCAL_COMMANDS.has(name);
  $('send-error').textContent = '';
}

function fieldOf(entry, param) {
  const id = `f-${param.name}`;
  const label = LABELS[param.name] || (param.positional ? param.placeholder || param.name : '--' + param.name);
  const wrap = (control, extra) => el('label', { class: `field ${extra || ''}`, title: param.help },
    el('span', { class: 'label', text: label }), control,
    param.min !== undefined && param.type !== 'choice' ? el('span', { class: 'hint', text: `${param.min}..${param.max}` }) : null);
  if (param.type === 'flag') {
    return el('label', { class: 'field flag', title: param.help },
      el('input', { type: 'checkbox', id, dataset: { param: param.name } }), el('span', { class: 'label', text: label }));
  }
  if (param.type === 'choice') {
    const names = (CHOICE_LABELS[entry.name] && param.name === 'state' ? CHOICE_LABELS[entry.name] : CHOICE_LABELS[param.name]) || {};
    const labels = Object.fromEntries(helpChoices(param.help));
    const options = param.choices.map((c) => el('option', { value: c, text: names[c] || (labels[c] ? `${c} ${labels[c]}` : c) }));
    if (!param.required && param.default === undefined) options.unshift(el('option', { value: '', text: '' }));
    const select = el('select', { id, dataset: { param: param.name } }, options);
    if (param.default !== undefined) select.value = String(param.default);
    return wrap(select);
  }
  if (param.type === 'integer' || param.type === 'address') {
    const labels = helpChoices(param.help);
    if (labels.length && labels.length === param.max - param.min + 1) {
      const select = el('select', { id, dataset: { param: param.name, kind: 'integer' } },
        labels.map(([value, text]) => el('option', { value, text: `${value} ${text}` })));
      if (param.default !== undefined) select.value = String(param.default);
      return wrap(select);
    }
    const input = el('input', { type: 'text', inputmode: 'numeric', id, dataset: { param: param.name, kind: 'integer' },
      value: param.default !== undefined ? String(param.default) : '' });
    return wrap(input);
  }
  if (param.type === 'text') {
    return wrap(el('textarea', { id, rows: 4, dataset: { param: param.name, kind: 'text' } }), 'wide');
  }
  if (param.type === 'file') {
    return wrap(el('input', { type: 'file', id, dataset: { param: param.name, kind: 'file' } }), 'wide');
  }
  return wrap(el('input', { type: 'text', id, dataset: { param: param.name, kind: param.repeated ? 'words' : 'string' } }),
    param.repeated ? 'wide' : '');
}

// The refusal of a number as the window words it, or as captionctl words it where no window box
// has the field.
function numberRefusal(param, text) {
  const messages = param.messages;
  const plain = `--${param.name} 应为 ${param.min}..${param.max} 的整数：${text}`;
  if (!/^[+-]?\d+$/.test(text.trim())) return messages ? messages.not_a_number : plain;
  const value = Number(text);
  if (param.min !== undefined && value < param.min) return messages ? messages.below_minimum : plain;
  if (param.max !== undefined && value > param.max) return messages ? messages.above_maximum : plain;
  return null;
}

function readFile(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ''));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

function targetValue() {
  const mode = document.querySelector('input[name="to"]:checked').value;
  if (mode === 'address') return String($('to-address').value).trim();
  if (mode === 'group') return 'group:' + $('to-group').value;
  return mode;
}

// The job of the send form as the API takes it; throws with the refusal the form shows.
async function formJob() {
  const entry = S.command;
  const body = { command: entry.name };
  const options = {};
  for (const input of $('fields').querySelectorAll('[data-param]')) {
    input.removeAttribute('aria-invalid');
  }
  for (const param of entry.options) {
    const input = $(`f-${param.name}`);
    if (!input) continue;
    const refuse = (message) => {
      input.setAttribute('aria-invalid', 'true');
      input.focus();
      throw new Error(message);
    };
    if (param.type === 'flag') {
      if (input.checked) options[param.name] = true;
    } else if (param.type === 'text') {
      if (input.value.trim() === '') {
        if (param.required) refuse(EMPTY_TEXT);
      } else body.text = input.value;
    } else if (param.type === 'file') {
      if (input.files.length) body.file = await readFile(input.files[0]);
      else if (param.required) refuse(`缺少参数：${param.placeholder || param.name}`);
    } else if (input.dataset.kind === 'integer') {
      const text = input.value.trim();
      if (text === '') {
        if (param.required) refuse(param.messages ? param.messages.not_a_number : `缺少参数：${param.placeholder || '--' + param.name}`);
        continue;
      }
      const refusal = numberRefusal(param, text);
      if (refusal) refuse(refusal);
      options[param.name] = Number(text);
    } else if (input.dataset.kind === 'words') {
      const words = input.value.trim().split(/\s+/).filter(Boolean);
      if (words.length) options[param.name] = words;
      else if (param.required) refuse(`缺少参数：${param.placeholder || param.name}`);
    } else if (input.value !== '') {
      options[param.name] = input.value;
    } else if (param.required) {
      refuse(`缺少参数：${param.placeholder || '--' + param.name}`);
    }
  }
  if (Object.keys(options).length) body.options = options;
  if (!LOCAL_COMMANDS.has(entry.name)) {
    const to = targetValue();
    if (to === 'group:') throw new Error('还没有分组');
    if (!/^(all|queue|group:.+|\d{1,3})$/.test(to)) throw new Error(`地址应为 0..254 的整数：${to}`);
    body.to = to;
  }
  if ($('alert').checked) body.priority = 'alert';
  return body;
}

// Sends a job; a command that asks is put to the person first, as the window does.
async function submitJob(body) {
  try {
    return await api('POST', `/lines/${encodeURIComponent(S.line)}/jobs`, body);
  } catch (error) {
    if (error.status === 409 && !body.confirm && confirm(error.message)) {
      return api('POST', `/lines/${encodeURIComponent(S.line)}/jobs`, Object.assign({}, body, { confirm: true }));
    }
    throw error;
  }
}

async function send(event) {
  event.preventDefault();
  $('send-error').textContent = '';
  $('send-result').textContent = '';
  let body;
  try {
    body = await formJob();
  } catch (error) {
    $('send-error').textContent = error.message;
    return;
  }
  $('send').disabled = true;
  try {
    const answer = await submitJob(body);
    $('send-result').textContent = `作业 ${answer.data.id} 已排队，第 ${answer.data.position} 位`;
    $('send-result').dataset.job = answer.data.id;
  } catch (error) {
    showError('send-error', error);
  } finally {
    $('send').disabled = false;
  }
}

// ---- expected display ----------------------------------------------------------------------

async function loadPicture() {
  const address = $('expected-address').value.trim();
  $('expected-error').textContent = '';
  if (!/^\d{1,3}$/.test(address) || Number(address) > 254) {
    $('expected-error').textContent = `地址应为 0..254 的整数：${address}`;
    return;
  }
  S.pictureStale = false;
  try {
    const answer = await api('GET', `/lines/${encodeURIComponent(S.line)}/expected/${address}.png`);
    if (S.pictureUrl) URL.revokeObjectURL(S.pictureUrl);
    S.pictureUrl = URL.createObjectURL(answer.data);
    const picture = $('expected-picture');
    picture.src = S.pictureUrl;
    picture.dataset.address = address;
    picture.dataset.loads = String(Number(picture.dataset.loads || 0) + 1);
  } catch (error) {
    showError('expected-error', error);
  }
}

async function checkDevice() {
  const address = Number($('expected-address').value);
  $('expected-status').textContent = '正在读回 …';
  try {
    const answer = await submitJob({ command: 'expected-status', options: { address } });
    const id = answer.data.id;
    const job = await new Promise((resolve) => {
      const look = () => {
        const known = S.jobs.get(id);
        if (known && !['queued', 'running'].includes(known.state)) resolve(known);
        else setTimeout(look, 200);
      };
      look();
    });
    $('expected-status').textContent = job.output || JSON.stringify(job.result, null, 2) || (job.messages || []).join('\n');
  } catch (error) {
    $('expected-status').textContent = '';
    showError('expected-error', error);
  }
}

// ---- line monitor --------------------------------------------------------------------------

async function loadRecords() {
  const line = S.line;
  try {
    const records = (await api('GET', `/lines/${encodeURIComponent(line)}/records`)).data;
    if (line !== S.line) return;
    const last = S.records.length ? S.records[S.records.length - 1].seq : 0;
    for (const record of records) if (record.seq > last) S.pending.push(record);
    scheduleMonitor();
  } catch (error) { /* the stream carries on */ }
}

function recordEvent(record) {
  if (record.line !== S.line) return;
  S.recordsHeard++;
  S.pending.push(record);
  scheduleMonitor();
}

function monitorFilter() {
  const text = $('monitor-address').value.trim();
  if (text === '' || text === '全部') return null;
  const address = Number(text);
  return Number.isInteger(address) && address >= 0 && address <= 255 ? address : null;
}

function recordShown(record, address) {
  if (address === null) return true;
  const addresses = record.addresses || [];
  return addresses.length === 0 || addresses.includes(255) || addresses.includes(address);
}

function recordRow(record) {
  return el('tr', { class: record.direction, dataset: { seq: record.seq } },
    el('td', { text: time(record.time) }),
    el('td', { text: DIRECTIONS[record.direction] || record.direction }),
    el('td', { text: record.port }),
    el('td', { class: 'wrap', text: record.text }),
    el('td', { class: 'hex', text: record.hex }));
}

// A busy line may say a hundred things a second: the table takes them in a few steps a second,
// each in one go, so the page lays the table out a few times a second and not for every record.
function scheduleMonitor() {
  if (S.monitorDirty) return;
  S.monitorDirty = true;
  setTimeout(() => requestAnimationFrame(() => { S.monitorDirty = false; flushRecords(); }), MONITOR_STEP_MS);
}

// New records join in one step, and only the last MAX_RECORDS stay.
function flushRecords() {
  if (S.paused) {
    S.heldWhilePaused = S.pending.length;
    $('monitor-paused').textContent = `已暂停：${S.heldWhilePaused} 条新记录待显示`;
    return;
  }
  const fresh = S.pending.splice(0);
  if (!fresh.length) return;
  S.records.push(...fresh);
  if (S.records.length > MAX_RECORDS) S.records.splice(0, S.records.length - MAX_RECORDS);
  if (S.view !== 'monitor') { S.monitorStale = true; return; }
  const body = $('monitor').tBodies[0];
  const address = monitorFilter();
  const rows = fresh.slice(-MAX_RECORDS).filter((r) => recordShown(r, address)).map(recordRow);
  body.append(...rows);
  while (body.rows.length > MAX_RECORDS) body.deleteRow(0);
  const wrap = body.closest('.table-wrap');
  wrap.scrollTop = wrap.scrollHeight;
}

function redrawRecords() {
  S.monitorStale = false;
  const address = monitorFilter();
  $('monitor').tBodies[0].replaceChildren(...S.records.filter((r) => recordShown(r, address)).map(recordRow));
}

// ---- address book, groups, schedules -------------------------------------------------------

async function loadBook() {
  try {
    S.book = (await api('GET', `/lines/${encodeURIComponent(S.line)}/book`)).data;
  } catch (error) {
    showError('book-error', error);
    return;
  }
  const engineer = roleAtLeast('engineer');
  $('book').tBodies[0].replaceChildren(...S.book.map((row) => {
    const tick = el('input', { type: 'checkbox', checked: row.ticked, disabled: !engineer || !row.valid,
      title: row.valid ? '' : '地址码不是0-254的数字，不能勾选；选中后用“修改”改正',
      onchange: (event) => bookJob(event.target.checked ? 'check' : 'uncheck', [String(row.row)]) });
    const actions = engineer ? [
      el('button', { type: 'button', text: '修改', onclick: () => editRow(row) }),
      el('button', { type: 'button', text: '删除', onclick: () => bookJob('delete', [String(row.row)]) })
    ] : [];
    return el('tr', { class: row.valid ? '' : 'invalid', dataset: { row: row.row } },
      el('td', { text: row.row }), el('td', { text: row.address }), el('td', { text: row.description }),
      el('td', {}, tick), el('td', {}, actions));
  }));
}

function editRow(row) {
  const address = prompt('地址码', row.address);
  if (address === null) return;
  const description = prompt('地址说明', row.description);
  if (description === null) return;
  bookJob('modify', [String(row.row), address.trim(), description]);
}

async function bookJob(action, args) {
  $('book-error').textContent = '';
  try {
    await submitJob({ command: 'book', options: { action, args } });
  } catch (error) {
    showError('book-error', error);
    loadBook();
  }
}

async function loadGroups() {
  try {
    S.groups = (await api('GET', `/lines/${encodeURIComponent(S.line)}/groups`)).data;
  } catch (error) {
    showError('groups-error', error);
    return;
  }
  const chosen = $('to-group').value;
  $('to-group').replaceChildren(...S.groups.map((g) => el('option', { value: g.name, text: g.name })));
  if (S.groups.some((g) => g.name === chosen)) $('to-group').value = chosen;
  const engineer = roleAtLeast('engineer');
  $('groups').tBodies[0].replaceChildren(...S.groups.map((group) => el('tr', { dataset: { group: group.name } },
    el('td', { text: group.name }), el('td', { text: group.addresses.join(' ') }),
    el('td', {}, engineer ? el('button', { type: 'button', text: '删除', onclick: () => removeGroup(group.name) }) : null))));
}

async function saveGroup(event) {
  event.preventDefault();
  $('groups-error').textContent = '';
  const name = $('group-name').value.trim();
  const words = $('group-addresses').value.trim().split(/[\s,，]+/).filter(Boolean);
  const addresses = words.map((w) => (/^\d+$/.test(w) ? Number(w) : -1));
  try {
    await api('PUT', `/lines/${encodeURIComponent(S.line)}/groups/${encodeURIComponent(name)}`, { addresses });
    $('group-name').value = '';
    $('group-addresses').value = '';
  } catch (error) {
    showError('groups-error', error);
  }
  loadGroups();
}

async function removeGroup(name) {
  if (!confirm(`删除分组“${name}”？`)) return;
  try {
    await api('DELETE', `/lines/${encodeURIComponent(S.line)}/groups/${encodeURIComponent(name)}`);
  } catch (error) {
    showError('groups-error', error);
  }
  loadGroups();
}

function runText(run) {
  if (!run) return '';
  const states = { submitted: '已提交', missed: '错过', refused: '被拒绝' };
  return `${time(run.due)} ${states[run.state] || run.state}` + (run.job ? ` 作业 ${run.job}` : '') +
    (run.message ? ` ${run.message}` : '');
}

async function loadSchedules() {
  let list;
  try {
    list = (await api('GET', '/schedules')).data;
  } catch (error) {
    if (error.status === 404) $('schedules-error').textContent = '这个服务没有定时发送';
    else showError('schedules-error', error);
    return;
  }
  const operator = roleAtLeast('operator');
  $('schedules').tBodies[0].replaceChildren(...list.map((s) => el('tr', { dataset: { id: s.id } },
    el('td', { text: s.name }), el('td', { text: s.line }), el('td', { text: s.when }),
    el('td', { text: s.until || '' }), el('td', { text: time(s.next_run) }),
    el('td', { class: 'wrap', text: runText(s.last_run) }), el('td', { text: s.by }),
    el('td', {}, operator ? el('button', { type: 'button', text: '删除', onclick: () => removeSchedule(s) }) : null))));
}

async function makeSchedule(event) {
  event.preventDefault();
  $('schedules-error').textContent = '';
  let job;
  try {
    job = await formJob();
  } catch (error) {
    $('schedules-error').textContent = error.message;
    return;
  }
  const body = { name: $('schedule-name').value.trim(), line: S.line, when: $('schedule-when').value.trim(), job };
  if ($('schedule-until').value) body.until = $('schedule-until').value;
  if ($('schedule-grace').value !== '') body.grace_minutes = Number($('schedule-grace').value);
  try {
    await api('POST', '/schedules', body);
    $('schedule-name').value = '';
  } catch (error) {
    showError('schedules-error', error);
  }
  loadSchedules();
}

async function removeSchedule(schedule) {
  if (!confirm(`删除定时发送“${schedule.name}”？`)) return;
  $('schedules-error').textContent = '';
  try {
    await api('DELETE', `/schedules/${encodeURIComponent(schedule.id)}`);
  } catch (error) {
    showError('schedules-error', error);
  }
  loadSchedules();
}

// ---- views ---------------------------------------------------------------------------------

function showView(name) {
  S.view = name;
  for (const button of $('views').querySelectorAll('button')) {
    if (button.dataset.view === name) button.setAttribute('aria-current', 'page');
    else button.removeAttribute('aria-current');
  }
  for (const view of document.querySelectorAll('.view')) view.hidden = view.id !== `view-${name}`;
  if (location.hash !== '#' + name) history.replaceState(null, '', '#' + name);
  if (name === 'expected' && (S.pictureStale || !$('expected-picture').dataset.address) && S.line) loadPicture();
  if (name === 'monitor' && S.monitorStale) redrawRecords();
  if (name === 'schedules' && S.line) loadSchedules();
  if (name === 'jobs') scheduleJobs();
}

function start() {
  $('signin-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const token = $('token').value.trim();
    if (token) signIn(token);
  });
  $('signout').addEventListener('click', () => signOut(''));
  $('line').addEventListener('change', () => chooseLine($('line').value));
  $('views').addEventListener('click', (event) => {
    const view = event.target.closest('button[data-view]');
    if (view) showView(view.dataset.view);
  });
  $('send-form').addEventListener('submit', send);
  $('to-address').addEventListener('focus', () => { document.querySelector('input[name="to"][value="address"]').checked = true; });
  $('to-group').addEventListener('change', () => { document.querySelector('input[name="to"][value="group"]').checked = true; });
  $('expected-form').addEventListener('submit', (event) => { event.preventDefault(); loadPicture(); });
  $('expected-check').addEventListener('click', checkDevice);
  $('monitor-pause').addEventListener('click', () => {
    S.paused = !S.paused;
    $('monitor-pause').textContent = S.paused ? '继续' : '暂停';
    $('monitor-paused').textContent = S.paused ? '已暂停' : '';
    if (!S.paused) { S.monitorStale = true; flushRecords(); redrawRecords(); }
  });
  $('monitor-clear').addEventListener('click', () => {
    S.records = [];
    S.pending = [];
    $('monitor').tBodies[0].replaceChildren();
  });
  $('monitor-address').addEventListener('input', redrawRecords);
  $('book-add').addEventListener('submit', (event) => {
    event.preventDefault();
    const args = [$('book-address').value.trim()];
    if ($('book-description').value) args.push($('book-description').value);
    bookJob('add', args);
    $('book-address').value = '';
    $('book-description').value = '';
  });
  $('group-form').addEventListener('submit', saveGroup);
  $('schedule-form').addEventListener('submit', makeSchedule);
  if (S.token) signIn(S.token);
  else signOut('');
}

document.addEventListener('DOMContentLoaded', start);
