// The page's one script, and the worker's: made from the same text, the worker serves the engine.
import { serveEngine } from './engine.js';
import { startPage, showStartFault } from './page.js';

if (typeof document === 'undefined') serveEngine(self);
else startPage(document.currentScript.textContent).catch(showStartFault);
