import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The program embeds the build and serves it from its own origin, so paths are
// absolute and nothing is inlined as data: URLs the policy would have to allow.
export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
