import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config";

// The tests run far west of UTC, in the local evening (see eveningClock.ts),
// where the UTC date is already the next day; a test of local days may set
// another zone for itself.
process.env.TZ = "America/Adak";

// Unit tests cover the plain logic only; a test file that needs a DOM asks for
// jsdom itself with a `@vitest-environment jsdom` comment.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
      environment: "node",
      setupFiles: ["src/core/testing/eveningClock.ts"],
      restoreMocks: true,
      unstubGlobals: true,
    },
  }),
);
