// The workflow-assignment rules; the server uses an edited rule from the next submission on.
import { renderNumberedGrid } from './numbered_grid.js';

export function render(root, ctx) {
  return renderNumberedGrid(root, ctx, 'rules-grid', { load: 'rules.load', save: 'rules.save', remove: 'rules.remove' },
    {});
}
