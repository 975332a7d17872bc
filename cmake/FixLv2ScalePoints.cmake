# Placeholder until the scale point rewrite lands.
