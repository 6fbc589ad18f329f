// The submission and attachment field maps (the tree node says which).
import { renderNumberedGrid } from './numbered_grid.js';

const MAPS = { SUBFIELDMAP: 'SUBMAP', ATTACHFIELDMAP: 'ATTACHMAP' };

export function render(root, ctx) {
  const map = MAPS[ctx.node];
  return renderNumberedGrid(root, ctx, 'map-grid', { load: 'maps.load', save: 'maps.save', remove: 'maps.remove' },
    { map });
}
