// The submission and attachment field maps (the tree node says which).
import { renderNumberedGrid } from './numbered_grid.js';

const MAPS = { SUBFIELDMAP: 'SUBMAP', ATTACHFIELDMAP: 'ATTACHMAP' };

export function render(root, ctx) {
  const map = MAPS[ctx.node];
  // Remove Entry does nothing on the submission field map: its entries stay.
  const viewCtx = map === 'SUBMAP'
    ? { ...ctx, onToolbar: (fn) => ctx.onToolbar((key) => (key === 'SUB' ? undefined : fn(key))) }
    : ctx;
  return renderNumberedGrid(root, viewCtx, 'map-grid', { load: 'maps.load', save: 'maps.save', remove: 'maps.remove' },
    { map });
}
