export function LoadingPage() {
  return (
    <div className="ve-loading-page">
      <span>Loading…</span>
    </div>
  );
}
