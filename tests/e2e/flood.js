// Another local process flooding a port: holds COUNT connections to 127.0.0.1:PORT, each opened
// again as soon as it is cut, for SECONDS, then ends.
//   node flood.js PORT COUNT SECONDS
import net from 'node:net';

const [port, count, seconds] = process.argv.slice(2).map(Number);
const end = Date.now() + seconds * 1000;

function connect() {
  if (Date.now() >= end) return;
  const socket = net.connect({ host: '127.0.0.1', port });
  socket.on('error', () => {});
  // A request begun and never finished, as a slow or hostile client sends it.
  socket.on('connect', () => socket.write('GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n'));
  socket.on('close', () => setTimeout(connect, 1));
}

for (let i = 0; i < count; i++) connect();
setTimeout(() => process.exit(0), seconds * 1000);
