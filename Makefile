# The README's commands: make run, make test. Everything else is set-up.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps deps-test configure build run test bench bench-ifc-peer bench-cad-peer cloud clean

all: build

deps:
	@sh scripts/install-deps

deps-test:
	@sh scripts/install-deps --test

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) --target zarnova_app zarnova_mail_bridge -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
		echo "No display: starting under xvfb-run"; \
		xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/bin/zarnova_app; \
	else \
		$(BUILD_DIR)/bin/zarnova_app; \
	fi

test: configure deps-test
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@for b in $(BUILD_DIR)/bin/bench_*; do [ -x "$$b" ] || continue; \
		for c in $$("$$b" --list); do echo "== $$b $$c" && "$$b" "$$c"; done; done

# A cloud server of its own for this user, in the foreground until Ctrl+C: the data stays in
# CLOUD_DIR, the server answers on https://127.0.0.1:54321 (the test CA is CLOUD_DIR/tls/ca.pem).
CLOUD_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/zarnova-cloud
cloud: configure
	@cmake --build $(BUILD_DIR) --target zarn_cloud_server -j $(JOBS)
	@ZARN_CLOUD_SERVER="$(abspath $(BUILD_DIR))/bin/zarn_cloud_server" scripts/cloud-dev start --dir "$(CLOUD_DIR)" --port 54321 --foreground

# The peer IFC reader (a bench tool, never linked or shipped), installed with npm into the build
# folder: with IFC=<file> prints the entities, the entities per type and the GlobalIds of the
# file; without, sets the engine's meshes of both test houses and a 100 MB gross.ifc beside the
# peer's (bench/ifc_peer/compare.sh).
bench-ifc-peer:
	@command -v npm >/dev/null && command -v node >/dev/null || { echo "node und npm fehlen (Debian: nodejs, npm)." >&2; exit 1; }
	@mkdir -p $(BUILD_DIR)/ifc_peer
	@cp bench/ifc_peer/package.json bench/ifc_peer/package-lock.json $(BUILD_DIR)/ifc_peer/
	@cd $(BUILD_DIR)/ifc_peer && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error >/dev/null
	@if [ -n "$(IFC)" ]; then node bench/ifc_peer/peer.js $(BUILD_DIR)/ifc_peer/node_modules "$(IFC)"; \
	else cmake --build $(BUILD_DIR) --target zarn_probe bench_ifc -j $(JOBS) >/dev/null && \
	sh bench/ifc_peer/compare.sh $(BUILD_DIR); fi

# The peer DXF parsers (bench tools, never linked or shipped), installed with npm into the build
# folder: with DXF=<file> prints their entities per type, layer names and polyline bounding box;
# without, opens a 64 MB gross.dxf to a scene beside the peer's parse of it in paired
# whole-process runs (bench/cad_peer/compare.sh).
bench-cad-peer:
	@command -v npm >/dev/null && command -v node >/dev/null || { echo "node und npm fehlen (Debian: nodejs, npm)." >&2; exit 1; }
	@mkdir -p $(BUILD_DIR)/cad_peer
	@cp bench/cad_peer/package.json bench/cad_peer/package-lock.json $(BUILD_DIR)/cad_peer/
	@cd $(BUILD_DIR)/cad_peer && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error >/dev/null
	@if [ -n "$(DXF)" ]; then node bench/cad_peer/peer.js $(BUILD_DIR)/cad_peer/node_modules "$(DXF)"; \
	else cmake --build $(BUILD_DIR) --target zarn_probe bench_core -j $(JOBS) >/dev/null && \
	sh bench/cad_peer/compare.sh $(BUILD_DIR); fi

clean:
	rm -rf $(BUILD_DIR)
