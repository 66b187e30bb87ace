// Keeps the game's files for offline play: the service worker beside the page caches them once
// the page has loaded, so it never competes with the game's own download.
if ("serviceWorker" in navigator) {
  addEventListener("load", () => {
    navigator.serviceWorker.register("sw.js").catch(
      (error) => console.warn("offline play is not available:", error.message));
  });
}
