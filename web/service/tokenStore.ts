import { readStored, removeStored, writeStored } from './storage';

export const TOKENS_KEY = 'velmo_tokens_v2';
/** Left behind by older versions; only ever removed. */
export const LEGACY_USER_ID_KEY = 'ai_velmo_user_id';

export interface TokenPair {
  access?: string;
  refresh?: string;
}

/** The token object as the service sends it. */
export interface ServiceTokens {
  access_token?: string;
  refresh_token?: string;
}

export const tokenStore = {
  get(): TokenPair | null {
    const text = readStored('local', TOKENS_KEY);
    if (text === null) return null;
    try {
      const parsed: unknown = JSON.parse(text);
      return typeof parsed === 'object' && parsed !== null ? (parsed as TokenPair) : null;
    } catch {
      return null;
    }
  },

  set(tokens: ServiceTokens | null | undefined): void {
    const pair: TokenPair = {};
    if (tokens?.access_token !== undefined) pair.access = tokens.access_token;
    if (tokens?.refresh_token !== undefined) pair.refresh = tokens.refresh_token;
    writeStored('local', TOKENS_KEY, JSON.stringify(pair));
  },

  clear(): void {
    removeStored('local', TOKENS_KEY);
    removeStored('local', LEGACY_USER_ID_KEY);
  },
};
