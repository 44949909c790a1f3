/** Puts a signed-in pair in storage the way a sign-in leaves it; `null` leaves the refresh token out. */
export function storeTokens(access = 'access-1', refresh: string | null = 'refresh-1') {
  localStorage.setItem(
    'velmo_tokens_v2',
    JSON.stringify(refresh === null ? { access } : { access, refresh }),
  );
}
