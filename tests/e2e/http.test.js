// The console's HTTP side without a browser: sessions, CSRF and the sign-in limits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { makeSite, setListen, startVexra, Client, waitFor } from './harness.js';

test('nothing but the sign-in page without a session; changes need the CSRF token', async () => {
  const vexra = startVexra(makeSite(0));
  const base = await vexra.url;
  const c = new Client(base);
  await waitFor(async () => (await c.send('GET', '/api/signin')).json.result.open);
  for (const p of ['/api/state', '/api/shell', '/api/session', '/views/settings.js']) {
    assert.equal((await c.send('GET', p)).status, 401, p);
  }
  assert.equal((await c.send('GET', '/')).status, 200);

  const wrong = await c.signIn('Manager');
  assert.equal(wrong.status, 403);
  assert.equal(wrong.json.error, 'Invalid Password, try again!');
  const good = await c.signIn('manager');
  assert.equal(good.status, 200);
  assert.match(good.headers.get('set-cookie'), /HttpOnly/);
  assert.match(good.headers.get('set-cookie'), /SameSite=Strict/);
  assert.ok(!JSON.stringify(good.json).includes('manager'), 'the password is never sent back');

  // Only one operator: a second sign-in is refused while the session lives.
  const other = new Client(base);
  assert.equal((await other.signIn('manager')).status, 429);

  assert.equal((await c.send('POST', '/api/view', { key: 'ERRORLOG' })).status, 403);
  assert.equal((await c.send('POST', '/api/view', { key: 'ERRORLOG' }, { 'X-CSRF-Token': 'x' })).status, 403);
  const view = await c.post('/api/view', { key: 'ERRORLOG' });
  assert.equal(view.status, 200);
  assert.equal(view.json.result.caption, 'Error Log');
  assert.equal((await c.send('GET', '/api/state')).status, 200);

  // A job waiting on a box: other jobs are busy, the box is answered over HTTP.
  await c.idle();
  assert.equal((await c.post('/api/action/mnuActionsClearTasks')).status, 200);
  const dialog = await waitFor(async () => (await c.state()).dialog);
  assert.deepEqual(dialog.buttons, ['yes', 'no']);
  assert.equal(dialog.default_button, 2);
  const busy = await c.post('/api/action/mnuActionsTaskCheck');
  assert.equal(busy.status, 409);
  assert.match(busy.json.error, /busy/);
  assert.equal((await c.post('/api/answer', { id: dialog.id + 1, button: 'no' })).status, 409);
  assert.equal((await c.post('/api/answer', { id: dialog.id, button: 'no' })).status, 200);
  await c.idle();
  assert.equal((await c.state()).dialog, null);

  assert.equal((await c.post('/api/action/mnuOptionsExit')).status, 200);
  assert.equal(await vexra.exited, 0);
});

test('failed sign-ins are delayed and then locked out', async () => {
  const vexra = startVexra(makeSite(0));
  const c = new Client(await vexra.url);
  await waitFor(async () => (await c.send('GET', '/api/signin')).json.result.open);
  const started = Date.now();
  for (let i = 0; i < 5; i++) assert.equal((await c.signIn('guess' + i)).status, 403);
  assert.ok(Date.now() - started >= 4500, 'each failure is delayed');
  const locked = await c.signIn('manager');
  assert.equal(locked.status, 429);
  assert.match(locked.json.error, /Too many failed sign-ins/);
  await c.send('POST', '/api/signin/cancel');
  assert.equal(await vexra.exited, 3);
});

// A free port on loopback, for an address two installations are given.
async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

test('a second start on an address its listener would share ends with status 1 and says why', async () => {
  const first = makeSite(0);
  const gateway = `127.0.0.1:${await freePort()}`;
  setListen(first, 'gateway', gateway);
  const vexra = startVexra(first);
  const base = await vexra.url;
  const c = new Client(base);
  await waitFor(async () => (await c.send('GET', '/api/signin')).json.result.open);
  // A body refused before sign-in is answered to a client that sends it all.
  const large = await fetch(new URL('/api/signin', base), { method: 'POST', body: 'x'.repeat(4 << 20) });
  assert.equal(large.status, 413);
  assert.equal((await c.signIn('manager')).status, 200);
  await c.idle();  // the start-up has opened the gateway's listener

  const own = new URL(base).host;
  for (const [section, address, args] of [['console', own, []], ['gateway', gateway, ['[START=CHECKSUBS]', '[END=AUTO]']]]) {
    const site = makeSite(0);
    setListen(site, section, address);
    const second = startVexra(site, args);
    second.url.catch(() => { /* it never comes up */ });
    // Sharing the address, it would run on: its start fails at once.
    const ended = await Promise.race([second.exited, new Promise((resolve) => setTimeout(resolve, 30000, 'still running'))]);
    assert.equal(ended, 1, section);
    assert.match(second.stderr(), new RegExp(`something else listens on ${address.replaceAll('.', '\\.')}\\n`), section);
  }
  // The first goes on serving its operator.
  assert.equal((await c.send('GET', '/api/state')).status, 200);
  assert.equal((await c.post('/api/action/mnuOptionsExit')).status, 200);
  assert.equal(await vexra.exited, 0);
});
